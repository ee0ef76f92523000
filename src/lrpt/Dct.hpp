#pragma once
// The 8x8 type-II DCT of JPEG and its inverse, orthonormal, in single precision: blocks are
// row-major (index y * 8 + x), coefficients too (index v * 8 + u, v the vertical frequency).
#include <array>

namespace pellmark::lrpt {

using TBlock = std::array<float, 64>;

void ForwardDct(const TBlock& samples, TBlock& coefficients);
void InverseDct(const TBlock& coefficients, TBlock& samples);

}  // namespace pellmark::lrpt
