#pragma once
// What the decoder's tests share: running the built program, reading back its images, and the
// measures the tests judge them by.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"
#include "synth/Synth.hpp"

namespace pellmark::test {

using TProgramRun = TProcessRun;

// Runs dunmerrow with these arguments (no shell) and waits for it.
TProgramRun RunDunmerrow(const std::vector<std::string>& args);
// Starts dunmerrow without waiting; its output goes nowhere. WaitForProcess waits for it.
pid_t StartDunmerrow(const std::vector<std::string>& args);

struct TGrey {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
  const uint8_t* Row(int y) const { return Pixels.data() + static_cast<size_t>(y) * Width; }
};

// 8-bit grey images read whole by the strict reader (support/ImageFiles.hpp): a fault or
// another kind of image fails the test.
TGrey ReadPng(const std::filesystem::path& path);
TGrey ReadJpeg(const std::filesystem::path& path);
void WritePng(const std::filesystem::path& path, const TGrey& image);

// The column where sync A's seven 1040 Hz cycles begin (after its four black words) in a row
// of a decoded APT image, by the strongest correlation over the whole row.
int SyncAColumn(const uint8_t* row, int width);

double Correlation(const std::vector<double>& a, const std::vector<double>& b);

// A synthetic recording written to a WAV file.
void WriteRecording(const std::filesystem::path& path, const synth::TSynthOptions& options);

}  // namespace pellmark::test
