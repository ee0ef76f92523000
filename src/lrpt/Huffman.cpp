#include "lrpt/Huffman.hpp"

#include <stdexcept>
#include <string>

namespace pellmark::lrpt {

THuffmanDecoder::THuffmanDecoder(const THuffmanSpec& spec)
    : symbols_(spec.symbols, spec.symbols + spec.symbol_count) {
  int32_t code = 0;
  int index = 0;
  max_code_.fill(-1);
  for (int length = 1; length <= 16; ++length) {
    const int count = spec.counts[static_cast<size_t>(length - 1)];
    offset_[length] = index - code;
    for (int i = 0; i < count; ++i, ++index, ++code) {
      if (length <= kFastBits) {
        const int spread = 1 << (kFastBits - length);
        for (int j = 0; j < spread; ++j) {
          fast_[static_cast<size_t>((code << (kFastBits - length)) + j)] = {
              symbols_[static_cast<size_t>(index)], static_cast<uint8_t>(length)};
        }
      }
    }
    if (count > 0) max_code_[length] = code - 1;
    code <<= 1;
  }
}

THuffmanEncoder::THuffmanEncoder(const THuffmanSpec& spec) {
  uint32_t code = 0;
  int index = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < spec.counts[static_cast<size_t>(length - 1)]; ++i, ++index, ++code) {
      code_[spec.symbols[index]] = static_cast<uint16_t>(code);
      length_[spec.symbols[index]] = static_cast<uint8_t>(length);
    }
    code <<= 1;
  }
}

void THuffmanEncoder::Encode(TBitWriter& bits, uint8_t symbol) const {
  if (length_[symbol] == 0) throw std::logic_error("no Huffman code for symbol " + std::to_string(symbol));
  bits.Write(code_[symbol], length_[symbol]);
}

}  // namespace pellmark::lrpt
