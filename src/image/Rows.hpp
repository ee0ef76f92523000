#pragma once
// Images are written row by row from a callback, so a whole pass never has to be held as a
// picture.
#include <cstdint>
#include <functional>

namespace pellmark::image {

// Fills `row` (the image's width times the bytes of a pixel) with row number `index`, top first.
using TRows = std::function<void(uint32_t index, uint8_t* row)>;

}  // namespace pellmark::image
