#pragma once
// One complex sample on the scale of 16-bit PCM (full scale ±32768, possibly times the
// source's gain). Real-signal stages read and write Re; for a stereo source Re is the left
// channel and Im the right. A block is a contiguous array of these, lent to a stage for one
// call only.
#include <type_traits>

namespace pellmark::dsp {

struct TSamplePair {
  float Re;
  float Im;
};

static_assert(sizeof(TSamplePair) == 8, "a sample pair is two packed singles");
static_assert(std::is_standard_layout_v<TSamplePair>);
static_assert(std::is_trivially_copyable_v<TSamplePair>);

}  // namespace pellmark::dsp
