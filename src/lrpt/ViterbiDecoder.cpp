#include "lrpt/ViterbiDecoder.hpp"

#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "lrpt/ConvolutionalCode.hpp"

extern "C" {
#include <fec.h>
}

namespace pellmark::lrpt {

namespace {

// libfec picks its SIMD variant and fills its branch tables lazily, in globals, on the first
// creation: creations are serialised so that decoders made on several threads at once never
// race there. Decoding itself touches only the decoder's own state.
std::mutex& CreationMutex() {
  static std::mutex mutex;
  return mutex;
}

// libfec's tables compute the 133 generator's bit first and the 171 one second (its
// V27POLYA, V27POLYB), on symbols from 0 (surely 0) to 255 (surely 1): the pair is swapped
// and shifted here rather than changing libfec's process-wide polynomials.
static_assert(V27POLYA == kPolyG2 && V27POLYB == kPolyG1);

inline unsigned char ToLibfec(int8_t soft) { return static_cast<unsigned char>(soft + 128); }

}  // namespace

TViterbiDecoder::TViterbiDecoder(size_t max_bits) : max_bits_(max_bits) {
  if (max_bits == 0 || max_bits > (1u << 24))
    throw std::invalid_argument("TViterbiDecoder: max_bits must be between 1 and 16777216");
  {
    std::lock_guard<std::mutex> lock(CreationMutex());
    handle_ = create_viterbi27(static_cast<int>(max_bits));
  }
  if (handle_ == nullptr) throw std::bad_alloc();
  symbols_.resize(2 * (max_bits + kMemoryBits));
}

TViterbiDecoder::~TViterbiDecoder() { delete_viterbi27(handle_); }

void TViterbiDecoder::Decode(std::span<const int8_t> soft, size_t bits, unsigned start_state,
                             unsigned end_state, std::span<uint8_t> out) {
  if (bits == 0 || bits > max_bits_)
    throw std::invalid_argument("TViterbiDecoder: a block of " + std::to_string(bits) + " bits (at most " +
                                std::to_string(max_bits_) + ")");
  const size_t pairs = bits + kMemoryBits;
  if (soft.size() != 2 * pairs)
    throw std::invalid_argument("TViterbiDecoder: " + std::to_string(bits) + " bits take " +
                                std::to_string(2 * pairs) + " soft bits, not " + std::to_string(soft.size()));
  if (out.size() < (bits + 7) / 8) throw std::invalid_argument("TViterbiDecoder: output too short");
  for (size_t i = 0; i < pairs; ++i) {
    symbols_[2 * i] = ToLibfec(soft[2 * i + 1]);
    symbols_[2 * i + 1] = ToLibfec(soft[2 * i]);
  }
  init_viterbi27(handle_, static_cast<int>(start_state & kStateMask));
  update_viterbi27_blk(handle_, symbols_.data(), static_cast<int>(pairs));
  chainback_viterbi27(handle_, out.data(), static_cast<unsigned>(bits), end_state & kStateMask);
}

}  // namespace pellmark::lrpt
