#include "lrpt/Interleaving.hpp"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace pellmark::lrpt {

namespace {

constexpr double kAcquireScore = 0.6;
constexpr double kKeepScore = 0.3;

// The unique word's bits as +1/-1, most significant first, as pairs.
constexpr int WordBit(size_t i) { return ((kUniqueWord >> (7 - i)) & 1) ? 1 : -1; }

inline void Pair(const int8_t* s, const TAmbiguity& a, int& first, int& second) {
  first = a.swap ? s[1] : s[0];
  second = a.swap ? s[0] : s[1];
  if (a.invert_first) first = -first;
  if (a.invert_second) second = -second;
}

}  // namespace

TInterleavedFramer::TInterleavedFramer(size_t depth) : interleaver_(kInterleaveBranches, depth, false) {
  block_.reserve(kInterleavedBlockBits);
}

void TInterleavedFramer::Push(std::span<const uint8_t> coded, std::vector<uint8_t>& out) {
  for (const uint8_t bit : coded) {
    block_.push_back(bit);
    if (block_.size() < kInterleavedBlockBits) continue;
    for (size_t i = 0; i < kUniqueWordBits; ++i) out.push_back(WordBit(i) > 0 ? 1 : 0);
    const size_t at = out.size();
    out.resize(at + kInterleavedBlockBits);
    interleaver_.Process(block_, std::span(out).subspan(at));
    block_.clear();
  }
}

TUniqueWordDeframer::TUniqueWordDeframer(size_t depth)
    : deinterleaver_(kInterleaveBranches, depth, true),
      block_(kInterleavedBlockBits),
      deinterleaved_(kInterleavedBlockBits) {
  buffer_.reserve(4 * kSearchWords * kFramedBlockBits);
}

double TUniqueWordDeframer::BestWordsScore(size_t pos, size_t words, TAmbiguity& ambiguity) const {
  long a = 0, b = 0, sa = 0, sb = 0, weight = 0;
  for (size_t w = 0; w < words; ++w) {
    const int8_t* s = buffer_.data() + pos + w * kFramedBlockBits;
    for (size_t k = 0; k < kUniqueWordBits; k += 2) {
      a += s[k] * WordBit(k);
      b += s[k + 1] * WordBit(k + 1);
      sa += s[k + 1] * WordBit(k);
      sb += s[k] * WordBit(k + 1);
      weight += std::abs(int{s[k]}) + std::abs(int{s[k + 1]});
    }
  }
  if (weight == 0) return 0.0;
  const bool swap = std::labs(sa) + std::labs(sb) > std::labs(a) + std::labs(b);
  const long first = swap ? sa : a, second = swap ? sb : b;
  ambiguity = TAmbiguity{swap, first < 0, second < 0};
  return static_cast<double>(std::labs(first) + std::labs(second)) / static_cast<double>(weight);
}

void TUniqueWordDeframer::WordScore(size_t pos, long& corr, long& weight) const {
  corr = 0;
  weight = 0;
  for (size_t k = 0; k < kUniqueWordBits; k += 2) {
    int first, second;
    Pair(buffer_.data() + pos + k, ambiguity_, first, second);
    corr += first * WordBit(k) + second * WordBit(k + 1);
    weight += std::abs(first) + std::abs(second);
  }
}

void TUniqueWordDeframer::Push(std::span<const int8_t> soft, std::vector<int8_t>& out) {
  while (!soft.empty()) {
    const size_t take = std::min(soft.size(), kSearchWords * kFramedBlockBits);
    for (size_t i = 0; i < take; ++i) buffer_.push_back(std::max<int8_t>(soft[i], -127));
    soft = soft.subspan(take);
    Process(out);
    if (read_ > 0) {
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(read_));
      read_ = 0;
    }
  }
}

void TUniqueWordDeframer::Process(std::vector<int8_t>& out) {
  const size_t window = kSearchWords * kFramedBlockBits;
  for (;;) {
    if (!locked_) {
      while (read_ + window <= buffer_.size()) {
        TAmbiguity candidate;
        if (BestWordsScore(read_, kSearchWords, candidate) >= kAcquireScore) {
          // The word shifted by a bit or two still scores well: the best of one block's
          // offsets is the true one.
          if (read_ + kFramedBlockBits + window > buffer_.size()) return;
          const TBestPlace best = BestPlace(read_, read_ + kFramedBlockBits, [&](size_t at, TAmbiguity& a) {
            return BestWordsScore(at, kSearchWords, a);
          });
          read_ = best.at;
          locked_ = true;
          ambiguity_ = best.ambiguity;
          ++counts_.locks;
          // The window just scored counts as the recent words.
          for (size_t w = 0; w < kSearchWords; ++w)
            WordScore(read_ + w * kFramedBlockBits, recent_corr_[w], recent_weight_[w]);
          recent_next_ = 0;
          break;
        }
        ++read_;
      }
      if (!locked_) return;
    }
    if (read_ + kFramedBlockBits > buffer_.size()) return;
    WordScore(read_, recent_corr_[recent_next_], recent_weight_[recent_next_]);
    recent_next_ = (recent_next_ + 1) % kSearchWords;
    const long corr = std::accumulate(std::begin(recent_corr_), std::end(recent_corr_), 0L);
    const long weight = std::accumulate(std::begin(recent_weight_), std::end(recent_weight_), 0L);
    if (weight == 0 || static_cast<double>(corr) / static_cast<double>(weight) < kKeepScore) {
      locked_ = false;
      ++counts_.lock_losses;
      ++read_;
      continue;
    }
    const int8_t* data = buffer_.data() + read_ + kUniqueWordBits;
    for (size_t k = 0; k < kInterleavedBlockBits; k += 2) {
      int first, second;
      Pair(data + k, ambiguity_, first, second);
      block_[k] = static_cast<int8_t>(first);
      block_[k + 1] = static_cast<int8_t>(second);
    }
    deinterleaver_.Process(block_, deinterleaved_);
    out.insert(out.end(), deinterleaved_.begin(), deinterleaved_.end());
    ++counts_.blocks;
    read_ += kFramedBlockBits;
  }
}

}  // namespace pellmark::lrpt
