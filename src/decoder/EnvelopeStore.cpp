#include "decoder/EnvelopeStore.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "decoder/DecodeError.hpp"

namespace pellmark::decoder {

namespace {

namespace fs = std::filesystem;

// Appended samples go out in runs of this many.
constexpr size_t kWriteRun = 65536;

platform::TUniqueFd OpenSpill(const std::string& folder) {
  return platform::TUniqueFd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
}

}  // namespace

TEnvelopeSpill::TEnvelopeSpill(const std::string& beside) {
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (!error) name_ = temporary.string(), fd_ = OpenSpill(name_);
  if (!fd_.Valid()) {
    const int first_error = errno;
    const fs::path parent = fs::path(beside).parent_path();
    name_ = parent.empty() ? "." : parent.string();
    fd_ = OpenSpill(name_);
    if (!fd_.Valid())
      throw EDecodeError("cannot make a spill file for the envelope in the temporary folder (" +
                         std::string(std::strerror(first_error)) + ") or in " + name_);
  }
  pending_.reserve(kWriteRun);
}

void TEnvelopeSpill::Append(const float* x, size_t n) {
  while (n > 0) {
    const size_t take = std::min(n, kWriteRun - pending_.size());
    pending_.insert(pending_.end(), x, x + take);
    x += take, n -= take;
    largest_held_ = std::max(largest_held_, pending_.size());
    if (pending_.size() == kWriteRun) Flush();
  }
}

void TEnvelopeSpill::Flush() {
  const char* bytes = reinterpret_cast<const char*>(pending_.data());
  size_t left = pending_.size() * sizeof(float);
  off_t at = static_cast<off_t>(size_ * sizeof(float));
  while (left > 0) {
    const ssize_t written = ::pwrite(fd_.Get(), bytes, left, at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0)
      throw EDecodeError("cannot write the envelope's spill file in " + name_ + ": " +
                         std::strerror(written < 0 ? errno : ENOSPC));
    bytes += written, left -= static_cast<size_t>(written), at += written;
  }
  size_ += pending_.size();
  pending_.clear();
}

void TEnvelopeSpill::Seal() {
  if (!pending_.empty()) Flush();
  pending_ = {};
  largest_held_ = std::max(largest_held_, static_cast<size_t>(kWindows) * (kPage + kMaxSpan));
}

TEnvelopeSpill::~TEnvelopeSpill() {
  for (TWindow& w : windows_)
    if (w.Data != nullptr) ::munmap(w.Data, kWindowBytes);
}

// A window is the spill's pages mapped, not copied: the page cache's own memory, of which only
// the pages a reader touches come in, and which go again with the window.
const float* TEnvelopeSpill::Miss(size_t first, size_t count) const {
  if (count > kMaxSpan || first + count > size_) throw std::logic_error("envelope spill: span out of range");
  ++clock_;
  for (int i = 0; i < kWindows; ++i) {
    TWindow& w = windows_[i];
    if (w.Data != nullptr && first >= w.First && first + count <= w.First + w.Count) {
      w.Used = clock_, last_ = i;
      return w.Data + (first - w.First);
    }
  }
  int oldest = 0;
  for (int i = 1; i < kWindows; ++i)
    if (windows_[i].Used < windows_[oldest].Used) oldest = i;
  TWindow& w = windows_[oldest];
  if (w.Data != nullptr) ::munmap(w.Data, kWindowBytes);
  w.Data = nullptr, w.Count = 0;
  w.First = first / kPage * kPage;
  void* mapped = ::mmap(nullptr, kWindowBytes, PROT_READ, MAP_SHARED, fd_.Get(),
                        static_cast<off_t>(w.First * sizeof(float)));
  if (mapped == MAP_FAILED)
    throw EDecodeError("cannot read back the envelope's spill file in " + name_ + ": " +
                       std::strerror(errno));
  w.Data = static_cast<float*>(mapped);
  w.Count = std::min(kPage + kMaxSpan, size_ - w.First);
  w.Used = clock_, last_ = oldest;
  return w.Data + (first - w.First);
}

}  // namespace pellmark::decoder
