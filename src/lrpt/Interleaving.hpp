#pragma once
// The 80 ksymbol/s mode of the downlink puts the coded bits through a convolutional
// (Forney) interleaver before modulation and inserts an 8-bit unique word, 0x27, after every
// 72 interleaved bits (72 + 8 = 80, hence the symbol rate). As the mode is described for
// the Metop-type LRPT this downlink follows: 36 branches, each 2048 cells deeper than the one
// before; the commutator is on its first branch at the first bit after each unique word (72
// bits are exactly twice round), and that bit is a G1 bit. The receiver finds the unique
// words (which also resolve the demodulator's ambiguity), removes them and deinterleaves;
// what comes out is the 72 ksymbol/s mode's coded stream, delayed by the interleaver.
//
// TConvolutionalInterleaver is the pair of the two directions: branch j of the interleaver
// delays by depth * j of its own clock, branch j of the deinterleaver by depth *
// (branches - 1 - j), so every bit crosses the pair in branches * (branches - 1) * depth
// bits. Cells start at T{} (a bit 0, or a soft bit that says nothing). Processing allocates
// nothing; the cells (about 1.3 million for the downlink's sizes) are allocated once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "lrpt/FrameDecoder.hpp"

namespace pellmark::lrpt {

inline constexpr size_t kInterleaveBranches = 36;
inline constexpr size_t kInterleaveDepth = 2048;
inline constexpr uint8_t kUniqueWord = 0x27;
inline constexpr size_t kUniqueWordBits = 8;
inline constexpr size_t kInterleavedBlockBits = 72;
inline constexpr size_t kFramedBlockBits = kInterleavedBlockBits + kUniqueWordBits;

template <typename T>
class TConvolutionalInterleaver {
 public:
  // Throws std::invalid_argument unless branches >= 2 and depth >= 1.
  TConvolutionalInterleaver(size_t branches, size_t depth, bool deinterleave)
      : branches_(branches), depth_(depth), offsets_(branches), lengths_(branches), heads_(branches, 0) {
    if (branches < 2 || depth < 1)
      throw std::invalid_argument("TConvolutionalInterleaver: at least 2 branches of depth 1 or more");
    size_t total = 0;
    for (size_t j = 0; j < branches; ++j) {
      offsets_[j] = total;
      lengths_[j] = depth * (deinterleave ? branches - 1 - j : j);
      total += lengths_[j];
    }
    cells_.assign(total, T{});
  }

  void Process(std::span<const T> in, std::span<T> out) {
    if (out.size() < in.size()) throw std::invalid_argument("TConvolutionalInterleaver: output too short");
    for (size_t i = 0; i < in.size(); ++i) {
      const size_t j = branch_;
      if (lengths_[j] == 0) {
        out[i] = in[i];
      } else {
        T& cell = cells_[offsets_[j] + heads_[j]];
        out[i] = cell;
        cell = in[i];
        if (++heads_[j] == lengths_[j]) heads_[j] = 0;
      }
      if (++branch_ == branches_) branch_ = 0;
    }
  }

  // Bits it takes a bit to cross an interleaver and its deinterleaver.
  size_t Latency() const { return branches_ * (branches_ - 1) * depth_; }

 private:
  size_t branches_;
  size_t depth_;
  std::vector<size_t> offsets_, lengths_, heads_;
  std::vector<T> cells_;
  size_t branch_ = 0;
};

// The sending side of the 80 ksymbol/s mode: coded bits (0/1) in, interleaved bits with the
// unique words out, one unique word before every 72 bits.
class TInterleavedFramer {
 public:
  explicit TInterleavedFramer(size_t depth = kInterleaveDepth);
  // Appends to `out`; a block of 72 is sent once complete, so what is pushed since the last
  // complete block waits for the next push.
  void Push(std::span<const uint8_t> coded, std::vector<uint8_t>& out);

 private:
  TConvolutionalInterleaver<uint8_t> interleaver_;
  std::vector<uint8_t> block_;
};

struct TUniqueWordCounts {
  size_t blocks = 0;  // 72-bit blocks handed on
  size_t locks = 0;
  size_t lock_losses = 0;
};

// The receiving side: soft bits from the demodulator in, the deinterleaved coded soft bits
// out, with the ambiguity the unique words show already undone. The unique words are looked
// for at every offset and under every ambiguity over 16 words in a row; once found, the block
// structure is followed, and lost when the last 16 words no longer score. Bits before the
// first lock are not handed on. Memory is bounded by the interleaver's cells and one window.
class TUniqueWordDeframer {
 public:
  explicit TUniqueWordDeframer(size_t depth = kInterleaveDepth);
  void Push(std::span<const int8_t> soft, std::vector<int8_t>& out);
  const TUniqueWordCounts& Counts() const { return counts_; }
  TAmbiguity Ambiguity() const { return ambiguity_; }

  static constexpr size_t kSearchWords = 16;

 private:
  // The correlation and weight of one unique word at `pos` under the locked ambiguity.
  void WordScore(size_t pos, long& corr, long& weight) const;
  // The best ambiguity for unique words at pos, pos + 80, ... (`words` of them), and its score.
  double BestWordsScore(size_t pos, size_t words, TAmbiguity& ambiguity) const;
  void Process(std::vector<int8_t>& out);

  TConvolutionalInterleaver<int8_t> deinterleaver_;
  std::vector<int8_t> buffer_;
  size_t read_ = 0;
  bool locked_ = false;
  TAmbiguity ambiguity_;
  std::vector<int8_t> block_;
  std::vector<int8_t> deinterleaved_;
  long recent_corr_[kSearchWords] = {};
  long recent_weight_[kSearchWords] = {};
  size_t recent_next_ = 0;
  TUniqueWordCounts counts_;
};

}  // namespace pellmark::lrpt
