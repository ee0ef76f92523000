#pragma once
// From soft bits to virtual channel data units: finds the coded sync marker, resolves the
// demodulator's ambiguity from it, Viterbi-decodes each unit between two markers (whose known
// bits give the encoder's first and last states), derandomises and Reed-Solomon corrects it.
//
// Input: soft bits in the convention of ConvolutionalCode.hpp, in the order the demodulator
// gives them (I then Q of each QPSK symbol); -128 is taken as -127. The ambiguity is searched
// over the pairing of soft bits into code pairs (even or odd start), a swap of the pair and a
// sign on each of its halves: for QPSK, whose symbol carries one code pair, that covers the
// four phase rotations and the conjugate.
//
// Acquisition scans every soft-bit offset; a candidate is taken when the next marker is found
// one unit later (or the unit decodes). Once locked, each next marker is looked for within a
// few soft bits of where it is due, so a small slip of the demodulator is followed; after
// several units without a marker the lock is given up and acquisition starts again, and after
// consecutive units that fail Reed-Solomon the ambiguity is looked for again on the next marker
// (a carrier slip changes it, and a lock taken in the carrier loop's pull-in may be false);
// when that finds nothing better and the failures go on, the lock is given up and the next
// acquisition (like the first) takes the best marker over a whole unit, not the first that
// confirms: in a run of identical fill units a chance match confirms itself as well.
// Memory is bounded (about three units of soft bits) however the input is cut; units are
// handed on one by one as they complete, whatever Reed-Solomon made of them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "lrpt/Cadu.hpp"
#include "lrpt/ViterbiDecoder.hpp"

namespace pellmark::lrpt {

// How the demodulator's soft bits map onto the code pair (G1, G2).
struct TAmbiguity {
  bool swap = false;          // the pair arrives as (G2, G1)
  bool invert_first = false;  // the first soft bit of the pair (after the swap) is negated
  bool invert_second = false;

  bool operator==(const TAmbiguity&) const = default;
};

// The place in [first, last) where a sync pattern scores best, and the ambiguity it scores
// under; `score(at, ambiguity)` scores one place and names its best ambiguity. Of equal scores
// the earliest place wins.
struct TBestPlace {
  double score = -1.0;
  size_t at = 0;
  TAmbiguity ambiguity;
};

template <typename TScore>
TBestPlace BestPlace(size_t first, size_t last, TScore score) {
  TBestPlace best;
  best.at = first;
  for (size_t at = first; at < last; ++at) {
    TAmbiguity a;
    const double s = score(at, a);
    if (s > best.score) best = {s, at, a};
  }
  return best;
}

struct TDecodedUnit {
  TVcduBytes vcdu{};
  bool rs_ok = false;
  int rs_corrected = 0;   // bytes corrected (when rs_ok)
  uint64_t position = 0;  // soft-bit index of the unit's sync marker in the whole input
  TAmbiguity ambiguity;
  bool blank = false;  // too little known to decode (never handed on)
};

struct TFrameCounts {
  size_t units = 0;      // decoded, good or not
  size_t clean = 0;      // passed Reed-Solomon with nothing to correct
  size_t corrected = 0;  // passed after corrections
  size_t uncorrectable = 0;
  size_t bytes_corrected = 0;
  size_t locks = 0;  // acquisitions
  size_t lock_losses = 0;
  size_t ambiguity_changes = 0;  // while locked, a better ambiguity or offset found on a marker
  size_t truncated = 0;          // a unit cut off by the end of the input
  size_t blank = 0;              // more than a quarter of its soft bits 0: not decoded, not handed on
};

class TFrameDecoder {
 public:
  using TSink = std::function<void(const TDecodedUnit&)>;
  explicit TFrameDecoder(TSink sink);

  void Push(std::span<const int8_t> soft);
  // The input has ended: decodes a last unit whose following marker is missing.
  void Finish();
  const TFrameCounts& Counts() const { return counts_; }
  bool Locked() const { return locked_; }

  // Marker score at `offset` of `soft` (the 64 soft bits of a coded marker start there; the
  // first 12 depend on the unit before and are not used): the soft bits' correlation with the
  // marker's coded bits under `ambiguity`, over their total weight: from -1 to 1.
  static double MarkerScore(std::span<const int8_t> soft, size_t offset, const TAmbiguity& ambiguity);
  // The best ambiguity for a marker at `offset`, and its score.
  static double BestMarkerScore(std::span<const int8_t> soft, size_t offset, TAmbiguity& ambiguity);

 private:
  void Process(bool final);
  // Decodes the unit whose marker starts at `pos` into unit_; false when its data are not all
  // in the buffer.
  bool DecodeAt(size_t pos);
  void Deliver();
  void Compact();

  TSink sink_;
  TViterbiDecoder viterbi_;
  std::vector<int8_t> buffer_;  // soft bits from the consumed_-th of the input on
  size_t read_ = 0;             // next offset to look at in buffer_
  uint64_t consumed_ = 0;       // soft bits dropped before buffer_[0]
  bool locked_ = false;
  TAmbiguity ambiguity_;
  int misses_ = 0;
  int failures_ = 0;           // consecutive units that failed Reed-Solomon under the lock
  bool reacquire_ = true;      // the next acquisition looks over a whole unit
  std::vector<int8_t> pairs_;  // one unit's soft bits in code order
  std::array<uint8_t, kCodedBlockBytes> block_{};
  TDecodedUnit unit_;
  TFrameCounts counts_;
};

}  // namespace pellmark::lrpt
