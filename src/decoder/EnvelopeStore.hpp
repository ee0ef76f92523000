#pragma once
// Where a pass's envelope waits between its one pass through the resampler and the line
// track, the levels and the picture that read it: not in memory, which would be 16 MB for a
// 15-minute pass and grow with the recording, but in a spill file of its own, of which only a
// few windows of a few seconds each are held.
//
// The spill is a file without a name (O_TMPFILE) in the temporary folder (TMPDIR, else /tmp),
// or the output's folder when that one cannot hold one: it has no name to be left behind and
// is gone however the decode ends. The kernel's page cache keeps it as long as memory is
// plentiful, and a window maps its pages rather than copying them (a pass's readers go over
// the envelope a dozen times); under pressure it goes to disk instead of the decode's memory
// growing. (A temporary folder in memory, tmpfs, holds it in memory all the
// same, only outside the decode's own: point TMPDIR at a disk for long recordings there.)
//
// TEnvelopeView is what the readers take: the envelope of a whole pass, in memory (a vector,
// as the AM classes and the tests hold it) or in a spill.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/UniqueFd.hpp"

namespace pellmark::decoder {

class TEnvelopeSpill {
 public:
  // The longest run of samples one Span may ask for: two lines of the slowest clock and more,
  // at two samples a word.
  static constexpr size_t kMaxSpan = 8704;
  static constexpr size_t kPage = 65536;  // windows start on multiples of this
  static constexpr int kWindows = 4;

  // In the temporary folder, else the folder of `beside` (a path of a file to be written
  // there). Throws EDecodeError when neither can hold a file.
  explicit TEnvelopeSpill(const std::string& beside);
  ~TEnvelopeSpill();
  TEnvelopeSpill(const TEnvelopeSpill&) = delete;
  TEnvelopeSpill& operator=(const TEnvelopeSpill&) = delete;

  // Writing, once, from the start; then Seal before the first Span.
  void Append(const float* x, size_t n);
  void Seal();

  size_t Size() const { return size_; }

  // Samples [first, first + count), count <= kMaxSpan, first + count <= Size(); valid until the
  // next call. No allocation: the windows are made once.
  const float* Span(size_t first, size_t count) const {
    const TWindow& w = windows_[last_];
    if (first >= w.First && first + count <= w.First + w.Count) return w.Data + (first - w.First);
    return Miss(first, count);
  }

  // The most samples held in memory at any one time, for writing or reading.
  size_t LargestHeld() const { return largest_held_; }

 private:
  struct TWindow {
    size_t First = 0;
    size_t Count = 0;
    uint64_t Used = 0;
    float* Data = nullptr;
  };

  static constexpr size_t kWindowBytes = (kPage + kMaxSpan) * sizeof(float);
  const float* Miss(size_t first, size_t count) const;
  void Flush();

  std::string name_;  // for messages: the spill's folder
  platform::TUniqueFd fd_;
  size_t size_ = 0;
  std::vector<float> pending_;  // appended, not yet written
  mutable TWindow windows_[kWindows];
  mutable int last_ = 0;
  mutable uint64_t clock_ = 0;
  size_t largest_held_ = 0;
};

// A whole pass's envelope, wherever it is. Cheap to copy; what it shows must outlive it.
class TEnvelopeView {
 public:
  TEnvelopeView(const std::vector<float>& memory) : memory_(memory.data()), size_(memory.size()) {}
  TEnvelopeView(const TEnvelopeSpill& spill) : spill_(&spill), size_(spill.Size()) {}

  size_t Size() const { return size_; }
  // As TEnvelopeSpill::Span: samples [first, first + count), valid until the next call.
  const float* Span(size_t first, size_t count) const {
    return spill_ == nullptr ? memory_ + first : spill_->Span(first, count);
  }

 private:
  const float* memory_ = nullptr;
  const TEnvelopeSpill* spill_ = nullptr;
  size_t size_ = 0;
};

}  // namespace pellmark::decoder
