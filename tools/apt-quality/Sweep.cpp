#include "Sweep.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "decoder/AptFormat.hpp"
#include "decoder/Decoder.hpp"
#include "image/ImageReader.hpp"
#include "synth/AptThermal.hpp"
#include "synth/Scene.hpp"
#include "synth/Synth.hpp"

namespace pellmark::tools {

namespace {

namespace apt = decoder::apt;

constexpr int kField = apt::kImageWords;
constexpr int kTextureFirst = 540, kTextureLast = 720;  // columns [first, last) of field A
constexpr int kSmoothFirst = 730, kSmoothLast = kField;
constexpr int kTextureWords = 3;
constexpr int kPatchLines = 64;
constexpr float kPatchGreys[] = {0.25f, 0.5f, 0.75f, 0.4f};
constexpr float kPatchInfrared[] = {0.3f, 0.55f, 0.7f, 0.45f};
// Columns and lines next to a band's edge or a patch's change are left out of the band's
// figures: they carry the edge's blur, not the band.
constexpr int kEdgeMargin = 8;
constexpr int kBlockLines = 8;
constexpr int kSyncSearch = 60;
constexpr double kDropoutSeconds = 2.0;

uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

bool Smooth(int x) { return x >= kSmoothFirst; }

struct TTruth {
  synth::TPicture A, B;
};

TTruth MakeTruth(uint64_t seed, int lines) {
  const synth::TScene scene(seed, nullptr, kField, synth::TChannelB::InfraRed);
  TTruth t;
  t.A = {kField, lines, std::vector<float>(static_cast<size_t>(kField) * static_cast<size_t>(lines))};
  t.B = t.A;
  for (int y = 0; y < lines; ++y) {
    const size_t patch = static_cast<size_t>(y / kPatchLines) % std::size(kPatchGreys);
    for (int x = 0; x < kField; ++x) {
      const size_t i = static_cast<size_t>(y) * kField + static_cast<size_t>(x);
      float a = scene.Pixel(x, y, 0), b = scene.Pixel(x, y, 1);
      if (x >= kTextureFirst && x < kTextureLast) {
        const uint64_t h = Mix(seed * 0x9e3779b97f4a7c15ULL + static_cast<uint64_t>(y) * 4096 +
                               static_cast<uint64_t>(x / kTextureWords));
        a = 0.15f + 0.7f * static_cast<float>(h >> 40) / static_cast<float>(1 << 24);
      } else if (Smooth(x)) {
        a = kPatchGreys[patch];
        b = kPatchInfrared[patch];
      }
      t.A.Grey[i] = a;
      t.B.Grey[i] = b;
    }
  }
  return t;
}

// Field A's correlation with the truth over columns [first, last), at one line offset.
double FieldCorrelation(const image::TImage& main, const synth::TPicture& truth, int offset, int first,
                        int last) {
  std::vector<double> a, b;
  for (int y = 4; y + 4 < main.Height; ++y) {
    const int row = y + offset;
    if (row < 0 || row >= truth.Height) continue;
    for (int x = first; x < last; ++x) {
      a.push_back(main.At(apt::kImageA + x, y));
      b.push_back(truth.Grey[static_cast<size_t>(row) * kField + static_cast<size_t>(x)]);
    }
  }
  return a.empty() ? 0 : Correlation(a, b);
}

// Sync A: four words low, seven cycles of two words high and two low, then low.
double SyncTemplate(int word) {
  if (word < apt::kSyncLeadWords || word >= apt::kSyncLeadWords + 4 * apt::kSyncCycles) return -0.5;
  return (word - apt::kSyncLeadWords) % 4 < 2 ? 1.0 : -0.5;
}

struct TSyncFigures {
  double OffShare = 0;  // of 8-line blocks more than 2 words off
  int Largest = 0;
};

TSyncFigures SyncDeviation(const image::TImage& main) {
  TSyncFigures f;
  int blocks = 0, off = 0;
  std::vector<double> sum(apt::kLineWords);
  for (int first = 0; first + kBlockLines <= main.Height; first += kBlockLines) {
    std::fill(sum.begin(), sum.end(), 0.0);
    for (int y = first; y < first + kBlockLines; ++y) {
      for (int x = 0; x < apt::kLineWords; ++x) sum[static_cast<size_t>(x)] += main.At(x, y);
    }
    int best_shift = 0;
    double best = -1e300;
    for (int shift = -kSyncSearch; shift <= kSyncSearch; ++shift) {
      double score = 0;
      for (int w = 0; w < apt::kSyncWords; ++w) {
        score += SyncTemplate(w) * sum[static_cast<size_t>((w + shift + apt::kLineWords) % apt::kLineWords)];
      }
      if (score > best) best = score, best_shift = shift;
    }
    ++blocks;
    off += std::abs(best_shift) > 2;
    f.Largest = std::max(f.Largest, std::abs(best_shift));
  }
  f.OffShare = blocks > 0 ? static_cast<double>(off) / blocks : 0;
  return f;
}

std::optional<double> NoteNumber(const std::vector<std::string>& notes, const std::string& key) {
  for (const std::string& note : notes) {
    const size_t at = note.find(key);
    if (at != std::string::npos) return std::strtod(note.c_str() + at + key.size(), nullptr);
  }
  return std::nullopt;
}

std::string CaseName(const TSweepCase& c) {
  char text[96];
  std::snprintf(text, sizeof text, "%+5.1f dB %+6.0f ppm %+4.0f Hz%s", c.SnrDb, c.ClockPpm, c.CarrierOffsetHz,
                c.Dropout ? " drop" : "     ");
  return text;
}

void RunCase(const TSweepCase& c, double duration, uint64_t seed, const TTruth& truth,
             const std::string& scratch) {
  synth::TSynthOptions o;
  o.Duration = duration;
  o.SnrDb = c.SnrDb;
  o.Seed = seed;
  o.ClockPpm = c.ClockPpm;
  o.CarrierOffsetHz = c.CarrierOffsetHz;
  o.Picture = &truth.A;
  o.PictureB = &truth.B;
  if (c.Dropout) o.DropoutStart = duration / 2, o.DropoutSeconds = kDropoutSeconds;
  const std::string wav = scratch + "/sweep.wav", png = scratch + "/sweep.png";
  synth::WriteWave(wav, synth::Synthesise(o));
  std::vector<std::string> warnings;
  decoder::TDecodeReport report;
  try {
    report = decoder::RunJob({wav, png, {"P:temperature", "O"}}, warnings);
  } catch (const std::exception& ex) {
    std::printf("%s  %s\n", CaseName(c).c_str(), ex.what());
    return;
  }
  const image::TImage main = image::ReadPngStrictly(png);
  // The first decoded line may be the first or the second sent.
  int offset = 0;
  double whole = -2;
  for (int k = -1; k <= 2; ++k) {
    const double r = FieldCorrelation(main, truth.A, k, 0, kField);
    if (r > whole) whole = r, offset = k;
  }
  const double texture = FieldCorrelation(main, truth.A, offset, kTextureFirst, kTextureLast);

  double grey_error = 0;
  long grey_count = 0;
  for (int y = 0; y < main.Height; ++y) {
    const int row = y + offset;
    if (row < 0 || row >= truth.A.Height) continue;
    const int in_patch = row % kPatchLines;
    if (in_patch < 3 || in_patch >= kPatchLines - 3) continue;
    for (int x = kSmoothFirst + kEdgeMargin; x < kSmoothLast - kEdgeMargin; ++x) {
      grey_error += main.At(apt::kImageA + x, y) -
                    255.0 * truth.A.Grey[static_cast<size_t>(row) * kField + static_cast<size_t>(x)];
      ++grey_count;
    }
  }
  const TSyncFigures sync = SyncDeviation(main);

  const synth::TAptThermal thermal(o.Thermal);
  std::string temperature = "      -";
  const std::string temperature_png = scratch + "/sweep-temperature.png";
  if (std::filesystem::exists(temperature_png)) {
    const image::TImage t = image::ReadPngStrictly(temperature_png);
    double sum = 0;
    long count = 0;
    for (int y = 0; y < t.Height; ++y) {
      const int row = y + static_cast<int>(report.CroppedTop) + offset;
      if (row < 0 || row >= truth.B.Height) continue;
      for (int x = kEdgeMargin; x < kField - kEdgeMargin; ++x) {
        const uint16_t v = t.At(x, y);
        if (v == 0) continue;
        sum += v / 100.0 -
               thermal.SceneKelvin(truth.B.Grey[static_cast<size_t>(row) * kField + static_cast<size_t>(x)]);
        ++count;
      }
    }
    if (count > 0) {
      char text[32];
      std::snprintf(text, sizeof text, "%7.2f", sum / static_cast<double>(count));
      temperature = text;
    }
    std::filesystem::remove(temperature_png);
  }
  const std::optional<double> blackbody = NoteNumber(report.Notes, "blackbody count ");
  const double true_blackbody = 4.0 * 255.0 * thermal.BlackbodyLevel();
  std::printf("%s %7.4f %7.4f %7.2f %6.1f%% %4d %s %7.1f %7.1f\n", CaseName(c).c_str(), whole, texture,
              grey_count > 0 ? grey_error / static_cast<double>(grey_count) : 0.0, 100 * sync.OffShare,
              sync.Largest, temperature.c_str(), blackbody.value_or(std::nan("")), true_blackbody);
  std::fflush(stdout);
}

}  // namespace

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= n, mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb), saa += (a[i] - ma) * (a[i] - ma), sbb += (b[i] - mb) * (b[i] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

std::vector<TSweepCase> SweepCases(bool full) {
  const double snrs[] = {30, 20, 15, 12, 10, 8, 5, 0, -3, -6};
  const double clocks[] = {-1500, -1000, -500, 500, 1000, 1500};
  std::vector<TSweepCase> cases;
  for (const double snr : snrs) {
    cases.push_back({snr, 0, 0, false});
    if (!full) continue;
    for (const double ppm : clocks) cases.push_back({snr, ppm, 0, false});
    cases.push_back({snr, 0, -50, false});
    cases.push_back({snr, 0, 50, false});
    cases.push_back({snr, 0, 0, true});
  }
  if (!full) {
    for (const double ppm : clocks) cases.push_back({20, ppm, 0, false});
    cases.push_back({20, 0, -50, false});
    cases.push_back({20, 0, 50, false});
    cases.push_back({20, 0, 0, true});
  }
  return cases;
}

void RunSweep(const std::vector<TSweepCase>& cases, double duration, uint64_t seed,
              const std::string& scratch) {
  const TTruth truth = MakeTruth(seed, static_cast<int>(std::ceil(duration * 2)) + 4);
  std::printf("%-31s %7s %7s %7s %7s %4s %7s %7s %7s\n", "case", "r", "r tex", "grey", "sync>2", "max",
              "dT K", "bb", "bb true");
  for (const TSweepCase& c : cases) RunCase(c, duration, seed, truth, scratch);
}

}  // namespace pellmark::tools
