#include "lrpt/FrameDecoder.hpp"

#include <algorithm>
#include <cstdlib>

#include "lrpt/ConvolutionalCode.hpp"
#include "lrpt/Randomiser.hpp"
#include "lrpt/ReedSolomon.hpp"

namespace pellmark::lrpt {

namespace {

constexpr size_t kMarkerCodedBits = kSyncBytes * 8 * 2;  // 64
// The marker's first six bits leave its coded bits depending on the bits before it.
constexpr size_t kMarkerKnownFrom = 2 * kMemoryBits;                        // 12
constexpr size_t kMarkerPairs = (kMarkerCodedBits - kMarkerKnownFrom) / 2;  // 26
constexpr size_t kUnitDataBits = kCodedBlockBytes * 8;                      // 8160
constexpr size_t kUnitSoftBits = 2 * (kUnitDataBits + kMemoryBits);
constexpr unsigned kStateAfterMarker = kSyncMarker & kStateMask;
constexpr unsigned kStateAfterMarkerStart = (kSyncMarker >> (32 - kMemoryBits)) & kStateMask;

constexpr double kAcquireScore = 0.6;
constexpr double kConfirmScore = 0.4;
constexpr double kTrackScore = 0.35;
constexpr int kTrackWindow = 4;
constexpr size_t kAcquireSpan = 16;
constexpr int kMissesBeforeLoss = 4;
// A marker half a symbol off, with the pair swapped, still scores about 0.5 under the ambiguity
// locked with (half its coded bits line up), well above kTrackScore: a lock taken there during
// the carrier loop's pull-in, or kept across a carrier slip, tracks that false marker while every
// unit fails Reed-Solomon. One failure is what a noise burst gives; two in a row make the decoder
// look again at the next marker under every ambiguity, until a unit passes. A check costs a few
// hundred operations per unit, so looking early is cheap; a switch needs a clearly better score,
// so noise on a right lock does not move it.
constexpr int kFailuresBeforeRecheck = 2;
constexpr double kRecheckMargin = 0.15;
// Units of a lock that all fail Reed-Solomon, with no better marker near, before the lock is
// given up and the best marker of a whole unit's span is taken instead. Runs of identical
// units (the fill the downlink sends when it has nothing else) repeat every pattern they hold
// one unit later, so a chance match inside them confirms itself as well as the marker does.
constexpr int kFailuresBeforeReacquire = 4;

// The marker's known coded bits as +1/-1: [pair][G1, G2].
struct TMarkerPattern {
  std::array<std::array<int, 2>, kMarkerPairs> c{};
};

const TMarkerPattern& MarkerPattern() {
  static const TMarkerPattern pattern = [] {
    TMarkerPattern p;
    const std::vector<uint8_t> coded = EncodeBits(kSyncMarker, 32, 0);
    for (size_t j = 0; j < kMarkerPairs; ++j)
      for (size_t k = 0; k < 2; ++k) p.c[j][k] = coded[kMarkerKnownFrom + 2 * j + k] ? 1 : -1;
    return p;
  }();
  return pattern;
}

inline void Pair(const int8_t* s, const TAmbiguity& a, int& first, int& second) {
  first = a.swap ? s[1] : s[0];
  second = a.swap ? s[0] : s[1];
  if (a.invert_first) first = -first;
  if (a.invert_second) second = -second;
}

}  // namespace

TFrameDecoder::TFrameDecoder(TSink sink)
    : sink_(std::move(sink)), viterbi_(kUnitDataBits), pairs_(kUnitSoftBits) {
  buffer_.reserve(4 * kCaduCodedBits);
}

double TFrameDecoder::MarkerScore(std::span<const int8_t> soft, size_t offset, const TAmbiguity& ambiguity) {
  if (offset + kMarkerCodedBits > soft.size()) return -1.0;
  const TMarkerPattern& m = MarkerPattern();
  long corr = 0, weight = 0;
  for (size_t j = 0; j < kMarkerPairs; ++j) {
    int first, second;
    Pair(soft.data() + offset + kMarkerKnownFrom + 2 * j, ambiguity, first, second);
    corr += first * m.c[j][0] + second * m.c[j][1];
    weight += std::abs(first) + std::abs(second);
  }
  return weight == 0 ? 0.0 : static_cast<double>(corr) / static_cast<double>(weight);
}

double TFrameDecoder::BestMarkerScore(std::span<const int8_t> soft, size_t offset, TAmbiguity& ambiguity) {
  if (offset + kMarkerCodedBits > soft.size()) return -1.0;
  const TMarkerPattern& m = MarkerPattern();
  long a = 0, b = 0, sa = 0, sb = 0, weight = 0;
  for (size_t j = 0; j < kMarkerPairs; ++j) {
    const int8_t* s = soft.data() + offset + kMarkerKnownFrom + 2 * j;
    a += s[0] * m.c[j][0];
    b += s[1] * m.c[j][1];
    sa += s[1] * m.c[j][0];
    sb += s[0] * m.c[j][1];
    weight += std::abs(int{s[0]}) + std::abs(int{s[1]});
  }
  if (weight == 0) return 0.0;
  const bool swap = std::labs(sa) + std::labs(sb) > std::labs(a) + std::labs(b);
  const long first = swap ? sa : a, second = swap ? sb : b;
  ambiguity = TAmbiguity{swap, first < 0, second < 0};
  return static_cast<double>(std::labs(first) + std::labs(second)) / static_cast<double>(weight);
}

void TFrameDecoder::Push(std::span<const int8_t> soft) {
  // Taken a unit at a time, so that memory stays bounded however large the caller's block.
  while (!soft.empty()) {
    const size_t take = std::min(soft.size(), kCaduCodedBits);
    for (size_t i = 0; i < take; ++i) buffer_.push_back(std::max<int8_t>(soft[i], -127));
    soft = soft.subspan(take);
    Process(false);
    Compact();
  }
}

void TFrameDecoder::Finish() {
  Process(true);
  Compact();
}

void TFrameDecoder::Compact() {
  if (read_ < kCaduCodedBits) return;
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(read_));
  consumed_ += read_;
  read_ = 0;
}

bool TFrameDecoder::DecodeAt(size_t pos) {
  const size_t start = pos + kMarkerCodedBits;
  if (start + 2 * kUnitDataBits > buffer_.size()) return false;
  // The six tail pairs are the next marker's first bits; at the end of the input they may be
  // missing, and then count for nothing.
  size_t unknown = 0;
  for (size_t j = 0; j < kUnitSoftBits / 2; ++j) {
    const size_t p = start + 2 * j;
    int first = 0, second = 0;
    if (p + 1 < buffer_.size()) Pair(buffer_.data() + p, ambiguity_, first, second);
    pairs_[2 * j] = static_cast<int8_t>(first);
    pairs_[2 * j + 1] = static_cast<int8_t>(second);
    unknown += (first == 0) + (second == 0);
  }
  unit_.blank = unknown > kUnitSoftBits / 4;
  if (unit_.blank) return true;
  viterbi_.Decode(pairs_, kUnitDataBits, kStateAfterMarker, kStateAfterMarkerStart, block_);
  Randomise(block_);
  const TRsResult rs = DecodeReedSolomon(block_);
  std::copy_n(block_.begin(), kVcduBytes, unit_.vcdu.begin());
  unit_.rs_ok = rs.ok;
  unit_.rs_corrected = rs.corrected;
  unit_.position = consumed_ + pos;
  unit_.ambiguity = ambiguity_;
  return true;
}

void TFrameDecoder::Deliver() {
  if (unit_.blank) {
    // Decoded, a stretch of nothing is a constant bit pattern, and the constant all-ones one
    // derandomises to a block Reed-Solomon takes: such a unit is never handed on.
    ++counts_.blank;
    return;
  }
  ++counts_.units;
  if (!unit_.rs_ok)
    ++counts_.uncorrectable;
  else if (unit_.rs_corrected == 0)
    ++counts_.clean;
  else
    ++counts_.corrected;
  if (unit_.rs_ok) counts_.bytes_corrected += static_cast<size_t>(unit_.rs_corrected);
  sink_(unit_);
}

void TFrameDecoder::Process(bool final) {
  const std::span<const int8_t> soft(buffer_);
  for (;;) {
    if (!locked_) {
      // Acquisition: the first offset whose marker scores, confirmed by the next one.
      while (!locked_ && read_ + kMarkerCodedBits <= buffer_.size()) {
        TAmbiguity candidate;
        if (BestMarkerScore(soft, read_, candidate) < kAcquireScore) {
          ++read_;
          continue;
        }
        // The marker a symbol or two away may score too: take the best of the offsets near, or
        // after a lock that gave only failures, of a whole unit.
        const size_t span = reacquire_ ? kCaduCodedBits : kAcquireSpan;
        if (read_ + span + kMarkerCodedBits > buffer_.size() && !final) return;
        const size_t last =
            std::min(read_ + span, buffer_.size() - std::min(buffer_.size(), kMarkerCodedBits) + 1);
        const TBestPlace best = BestPlace(read_, std::max(last, read_ + 1), [&](size_t at, TAmbiguity& a) {
          return BestMarkerScore(soft, at, a);
        });
        reacquire_ = false;
        read_ = best.at;
        candidate = best.ambiguity;
        const size_t next = read_ + kCaduCodedBits;
        if (next + kMarkerCodedBits <= buffer_.size()) {
          if (MarkerScore(soft, next, candidate) >= kConfirmScore) {
            ambiguity_ = candidate;
            locked_ = true;
            misses_ = 0;
            failures_ = 0;
            ++counts_.locks;
          } else {
            ++read_;
          }
          continue;
        }
        if (!final) return;  // the confirmation is still to come
        // The input's last unit: only Reed-Solomon can tell its marker from chance.
        ambiguity_ = candidate;
        if (DecodeAt(read_) && !unit_.blank && unit_.rs_ok) {
          ++counts_.locks;
          Deliver();
          read_ = std::min(buffer_.size(), next);
        } else {
          ++read_;
        }
      }
      if (!locked_) return;
    }
    // Locked: the unit at read_ is decoded once the next marker's place is in the buffer.
    const size_t due = read_ + kCaduCodedBits;
    if (due + kTrackWindow + kMarkerCodedBits > buffer_.size() && !final) return;
    if (due + kMarkerCodedBits > buffer_.size()) {
      // The input ends inside this unit or just after it.
      if (DecodeAt(read_))
        Deliver();
      else if (read_ + kMarkerCodedBits < buffer_.size())
        ++counts_.truncated;
      read_ = std::min(buffer_.size(), due);
      locked_ = false;
      return;
    }
    size_t next = due;
    double best = -1.0;
    for (int d = -kTrackWindow; d <= kTrackWindow; ++d) {
      const size_t at = static_cast<size_t>(static_cast<long>(due) + d);
      const double score = MarkerScore(soft, at, ambiguity_);
      if (score > best) {
        best = score;
        next = at;
      }
    }
    DecodeAt(read_);
    Deliver();
    if (!unit_.blank) failures_ = unit_.rs_ok ? 0 : failures_ + 1;
    if (failures_ >= kFailuresBeforeRecheck) {
      const TBestPlace other =
          BestPlace(due - static_cast<size_t>(kTrackWindow), due + static_cast<size_t>(kTrackWindow) + 1,
                    [&](size_t at, TAmbiguity& a) { return BestMarkerScore(soft, at, a); });
      if (other.score >= kTrackScore && other.score > best + kRecheckMargin) {
        ambiguity_ = other.ambiguity;
        next = other.at;
        best = other.score;
        failures_ = 0;
        ++counts_.ambiguity_changes;
      }
    }
    if (failures_ >= kFailuresBeforeReacquire) {
      locked_ = false;
      reacquire_ = true;
      ++counts_.lock_losses;
      read_ = due;
    } else if (best >= kTrackScore) {
      misses_ = 0;
      read_ = next;
    } else if (++misses_ >= kMissesBeforeLoss) {
      locked_ = false;
      ++counts_.lock_losses;
      read_ += kMarkerCodedBits;
    } else {
      read_ = due;
    }
  }
}

}  // namespace pellmark::lrpt
