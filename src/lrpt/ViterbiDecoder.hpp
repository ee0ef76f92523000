#pragma once
// Soft-decision Viterbi decoding of the downlink's k=7 r=1/2 code over one block whose first
// and last encoder states are known, through libfec (its SIMD decoder where the machine has
// one). A block of `bits` data bits takes 2 * (bits + 6) soft bits: the data's coded bits and
// then the six bits after it that drive the encoder into `end_state` (on this downlink, the
// first six bits of the next sync marker). Soft bits come in code order (G1, G2), in the
// convention of ConvolutionalCode.hpp. Decoding allocates nothing: the buffers are sized for
// `max_bits` when the decoder is made.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pellmark::lrpt {

class TViterbiDecoder {
 public:
  explicit TViterbiDecoder(size_t max_bits);
  ~TViterbiDecoder();
  TViterbiDecoder(const TViterbiDecoder&) = delete;
  TViterbiDecoder& operator=(const TViterbiDecoder&) = delete;

  // Writes ceil(bits / 8) bytes, most significant bit first. Throws std::invalid_argument when
  // `bits` exceeds max_bits, `soft` is not 2 * (bits + 6) long or `out` is too short.
  void Decode(std::span<const int8_t> soft, size_t bits, unsigned start_state, unsigned end_state,
              std::span<uint8_t> out);

  size_t MaxBits() const { return max_bits_; }

 private:
  size_t max_bits_;
  void* handle_ = nullptr;
  std::vector<unsigned char> symbols_;
};

}  // namespace pellmark::lrpt
