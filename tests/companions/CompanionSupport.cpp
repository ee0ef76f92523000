#include "companions/CompanionSupport.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/ImageFiles.hpp"
#include "synth/Wave.hpp"

namespace pellmark::test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> DunmerrowArgs(const std::vector<std::string>& args) {
  std::vector<std::string> all = {DUNMERROW_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

}  // namespace

TProgramRun RunDunmerrow(const std::vector<std::string>& args) {
  return RunProcess({DunmerrowArgs(args), {}, {}});
}

pid_t StartDunmerrow(const std::vector<std::string>& args) {
  return StartProcess({DunmerrowArgs(args), {}, {}}, "/dev/null", "/dev/null");
}

namespace {

TGrey GreyImage(const fs::path& path) {
  const image::TImage read = ReadImageFile(path);
  return {read.Width, read.Height, GreyBytes(read, path)};
}

}  // namespace

TGrey ReadPng(const fs::path& path) { return GreyImage(path); }
TGrey ReadJpeg(const fs::path& path) { return GreyImage(path); }

void WritePng(const fs::path& path, const TGrey& grey) {
  WriteGreyPng(path, grey.Width, grey.Height, grey.Pixels);
}

int SyncAColumn(const uint8_t* row, int width) {
  int best = 0;
  long best_value = -1L << 40;
  for (int k = 0; k + 28 <= width; ++k) {
    long c = 0;
    for (int m = 0; m < 7; ++m)
      c += row[k + 4 * m] + row[k + 4 * m + 1] - row[k + 4 * m + 2] - row[k + 4 * m + 3];
    if (c > best_value) best_value = c, best = k;
  }
  return best;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

void WriteRecording(const fs::path& path, const synth::TSynthOptions& options) {
  synth::WriteWave(path, synth::Synthesise(options));
}

}  // namespace pellmark::test
