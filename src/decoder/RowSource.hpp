#pragma once
// Images are written row by row from a callback, so a whole pass never has to be held as a
// picture.
#include <cstdint>
#include <functional>

namespace pellmark::decoder {

// Fills `row` (the image's width in bytes, 8-bit grey) with row number `index`, top first.
using TRowSource = std::function<void(uint32_t index, uint8_t* row)>;

}  // namespace pellmark::decoder
