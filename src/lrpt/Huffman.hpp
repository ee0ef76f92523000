#pragma once
// Canonical Huffman codes of a JPEG-style table, both ways, and the bit streams they run on
// (most significant bit first, no byte stuffing: the packets carry no markers).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lrpt/MsuMrTables.hpp"

namespace pellmark::lrpt {

// Reads past the end as 1 bits, as JPEG pads, and remembers that it did, so a block that needed
// bits the packet does not hold is known to be cut short.
class TBitReader {
 public:
  explicit TBitReader(std::span<const uint8_t> bytes)
      : next_(bytes.data()), end_(bytes.data() + bytes.size()), total_bits_(bytes.size() * 8) {
    Fill();
  }

  // The next 16 bits, without taking them.
  uint32_t Peek16() const { return static_cast<uint32_t>(buffer_ >> 48); }
  void Skip(int bits) {
    buffer_ <<= bits;
    held_ -= bits;
    consumed_ += static_cast<size_t>(bits);
    if (held_ < 32) Fill();
  }
  // 0..16 bits as an unsigned number.
  uint32_t Read(int bits) {
    if (bits == 0) return 0;
    const uint32_t value = static_cast<uint32_t>(buffer_ >> (64 - bits));
    Skip(bits);
    return value;
  }
  bool Overrun() const { return consumed_ > total_bits_; }
  // Bits left before the padding.
  size_t Remaining() const { return consumed_ < total_bits_ ? total_bits_ - consumed_ : 0; }
  size_t Consumed() const { return consumed_; }

 private:
  void Fill() {
    while (held_ <= 56) {
      const uint64_t byte = next_ < end_ ? *next_++ : 0xFF;
      buffer_ |= byte << (56 - held_);
      held_ += 8;
    }
  }

  const uint8_t* next_;
  const uint8_t* end_;
  size_t total_bits_;
  uint64_t buffer_ = 0;
  int held_ = 0;
  size_t consumed_ = 0;
};

class TBitWriter {
 public:
  explicit TBitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // The low `bits` (0..24) bits of value.
  void Write(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      byte_ = static_cast<uint8_t>((byte_ << 1) | ((value >> i) & 1));
      if (++count_ == 8) {
        out_.push_back(byte_);
        byte_ = 0;
        count_ = 0;
      }
    }
  }
  // Completes the last byte with 1 bits, which no code of the tables begins a symbol with alone.
  void Flush() {
    while (count_ != 0) Write(1, 1);
  }

 private:
  std::vector<uint8_t>& out_;
  uint8_t byte_ = 0;
  int count_ = 0;
};

class THuffmanDecoder {
 public:
  explicit THuffmanDecoder(const THuffmanSpec& spec);
  // The next symbol, taking its code; -1 for bits that are no code of the table (nothing is
  // taken then).
  int Decode(TBitReader& bits) const {
    const uint32_t peek = bits.Peek16();
    const TFast fast = fast_[peek >> (16 - kFastBits)];
    if (fast.length != 0) {
      bits.Skip(fast.length);
      return fast.symbol;
    }
    for (int length = kFastBits + 1; length <= 16; ++length) {
      const int32_t code = static_cast<int32_t>(peek >> (16 - length));
      if (code <= max_code_[length]) {
        bits.Skip(length);
        return symbols_[static_cast<size_t>(offset_[length] + code)];
      }
    }
    return -1;
  }

 private:
  static constexpr int kFastBits = 9;
  struct TFast {
    uint8_t symbol = 0;
    uint8_t length = 0;  // 0: the code is longer than the fast table's bits, or none
  };
  std::array<TFast, 1 << kFastBits> fast_{};
  std::array<int32_t, 17> max_code_{};  // the largest code of each length, -1 when none
  std::array<int32_t, 17> offset_{};    // index in symbols_ minus the first code of each length
  std::vector<uint8_t> symbols_;
};

class THuffmanEncoder {
 public:
  explicit THuffmanEncoder(const THuffmanSpec& spec);
  // The symbol's code; throws std::logic_error for a symbol the table has no code for.
  void Encode(TBitWriter& bits, uint8_t symbol) const;

 private:
  std::array<uint16_t, 256> code_{};
  std::array<uint8_t, 256> length_{};  // 0: no code
};

}  // namespace pellmark::lrpt
