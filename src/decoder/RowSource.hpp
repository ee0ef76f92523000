#pragma once
// The decoder's pictures reach the image writers row by row, so a whole pass never has to be
// held as a picture.
#include "image/Rows.hpp"

namespace pellmark::decoder {

// Fills `row` (the image's width in bytes, 8-bit grey) with row number `index`, top first.
using TRowSource = image::TRows;

}  // namespace pellmark::decoder
