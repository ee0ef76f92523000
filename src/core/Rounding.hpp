#pragma once
// Rounding of a real to an integer: to nearest, ties to even, whatever the current mode of
// the caller's code. Values outside the target range are refused rather than wrapped.
#include <cstdint>

namespace pellmark::core {

int64_t RoundToEven(long double value);
int32_t RoundToEven32(long double value);

}  // namespace pellmark::core
