// The I/Q reader on arbitrary bytes, as SDR tools' files reach it cut off or mislabelled, and
// what it reads through the LRPT road. The first byte picks the file's name (its extension
// says the raw layout, or WAV) and whether a rate is given (and which); the rest is the file.
// Besides the sanitizers' findings:
// - a file the reader takes has a rate in range, at least one sample, reads exactly as many
//   samples as it says, all finite, and from a seek the rest of them;
// - the decode road takes whatever those samples are without a crash and reports no more
//   good frames than frames.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSupport.hpp"
#include "lrpt/IqReader.hpp"
#include "lrpt/LrptDecoder.hpp"

namespace {

using namespace pellmark;

#define Check(condition) CheckThat(condition, #condition)

void CheckThat(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_iq_reader: not so: %s\n", what);
  std::abort();
}

constexpr const char* kNames[] = {"pass.wav", "pass.cs8", "pass.cu8", "pass.cs16", "pass.cf32", "pass.raw"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
constexpr double kRates[] = {150000.0, 100000.0, 300000.0, 250000.0};
// Enough for the demodulator's acquisition and a few units: the road's every stage runs.
constexpr size_t kMostDecoded = 40000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string path = fuzz::ScratchFolder() + "/" + kNames[data[0] % kNameCount];
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    if (!out) std::abort();
  }
  lrpt::TIqSource source;
  source.path = path;
  const unsigned choice = data[0] / kNameCount;
  if (choice % 2 != 0) source.sample_rate = kRates[(choice / 2) % 4];
  if (path.ends_with(".raw") && choice % 4 == 1) source.format = lrpt::TIqFormat::ifS16;
  (void)lrpt::IsIqSource(source);
  try {
    lrpt::TIqReader reader(source);
    Check(reader.SampleRate() >= lrpt::kFirstIqRate && reader.SampleRate() <= lrpt::kLastIqRate);
    Check(reader.Samples() > 0);
    std::vector<std::complex<float>> samples(reader.Samples());
    Check(reader.Read(samples.data(), samples.size()) == samples.size());
    std::complex<float> extra;
    Check(reader.Read(&extra, 1) == 0);
    for (const auto& s : samples) Check(std::isfinite(s.real()) && std::isfinite(s.imag()));
    reader.Seek(samples.size() / 2);
    Check(reader.Read(samples.data(), samples.size()) == samples.size() - samples.size() / 2);

    lrpt::TLrptConfig config;
    config.sample_rate = reader.SampleRate();
    config.mode = static_cast<lrpt::TLrptMode>(choice % 3);
    lrpt::TLrptDecoder decoder(config);
    reader.Seek(0);
    const size_t got = reader.Read(samples.data(), std::min(samples.size(), kMostDecoded));
    decoder.Push({samples.data(), got});
    decoder.Finish();
    Check(decoder.GoodUnits() <= decoder.Counts().frames.units);
  } catch (const lrpt::EIqError&) {
  }
  std::remove(path.c_str());
  fuzz::CheckDescriptors();
  return 0;
}
