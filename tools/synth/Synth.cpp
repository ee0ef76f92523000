#include "synth/Synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "synth/Formats.hpp"

namespace pellmark::synth {
namespace {

constexpr double kCarrierHz = 2400.0;
constexpr double kPeakLevel = 0.9;

// SplitMix64: small, fast and the same everywhere; each stream starts from its own mix of the
// seed.
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // (0, 1]
  double Uniform() { return (static_cast<double>(Next() >> 11) + 1.0) * 0x1.0p-53; }

 private:
  uint64_t state_;
};

// Gaussian values of unit variance by the Box-Muller transform, two per pair of draws.
void AddGaussian(TRandom& random, double sigma, std::vector<float>& samples) {
  const size_t n = samples.size();
  for (size_t i = 0; i < n; i += 2) {
    const double r = sigma * std::sqrt(-2.0 * std::log(random.Uniform()));
    const double a = 2.0 * std::numbers::pi * random.Uniform();
    samples[i] += static_cast<float>(r * std::cos(a));
    if (i + 1 < n) samples[i + 1] += static_cast<float>(r * std::sin(a));
  }
}

void Check(bool ok, const std::string& message) {
  if (!ok) throw std::invalid_argument(message);
}

}  // namespace

void ValidateOptions(const TSynthOptions& o) {
  Check(std::isfinite(o.Duration) && o.Duration > 0.0 && o.Duration <= 3600.0,
        "duration must be above 0 and at most 3600 seconds");
  Check(o.SampleRate >= 8000 && o.SampleRate <= 192000, "sample rate must be 8000 to 192000 Hz");
  Check(o.Channels == 1 || o.Channels == 2, "channels must be 1 or 2");
  Check(o.Bits == 8 || o.Bits == 16, "bits must be 8 or 16");
  Check(!o.SnrDb || (std::isfinite(*o.SnrDb) && *o.SnrDb >= -30.0 && *o.SnrDb <= 100.0),
        "SNR must be -30 to 100 dB");
  Check(std::isfinite(o.ClockPpm) && std::fabs(o.ClockPpm) <= 10000.0,
        "clock error must be -10000 to 10000 ppm");
  Check(o.Picture == nullptr || (o.Picture->Width > 0 && o.Picture->Height > 0 &&
                                 o.Picture->Grey.size() == static_cast<size_t>(o.Picture->Width) *
                                                               static_cast<size_t>(o.Picture->Height)),
        "picture must have a width, a height and one grey level per pixel");
  Check(std::isfinite(o.FadeSeconds) && o.FadeSeconds >= 0.0 && o.FadeSeconds <= o.Duration / 2,
        "fade must be 0 to half the duration");
  Check(std::isfinite(o.CarrierOffsetHz) && std::fabs(o.CarrierOffsetHz) <= 500.0,
        "carrier offset must be -500 to 500 Hz");
  Check(std::isfinite(o.DropoutStart) && std::isfinite(o.DropoutSeconds) && o.DropoutStart >= 0.0 &&
            o.DropoutSeconds >= 0.0 && o.DropoutStart + o.DropoutSeconds <= o.Duration,
        "dropout must lie within the duration");
  if (o.Class == TSynthClass::NOAA) TAptThermal check(o.Thermal);
  Check(o.PictureB == nullptr || (o.Picture != nullptr && o.PictureB->Width > 0 && o.PictureB->Height > 0 &&
                                  o.PictureB->Grey.size() == static_cast<size_t>(o.PictureB->Width) *
                                                                 static_cast<size_t>(o.PictureB->Height)),
        "channel B's picture goes with a picture and must have one grey level per pixel");
}

namespace {

// The clean transmission: the format's video, line by line, on the sub-carrier. Three lines of
// video are held at a time (the one before, the current one, the next) so that the
// interpolation runs across line boundaries.
void RenderTransmission(const TSynthOptions& o, std::vector<float>& samples) {
  std::optional<TAptThermal> thermal;
  if (o.Class == TSynthClass::NOAA) thermal.emplace(o.Thermal);
  const std::unique_ptr<TLineFormat> format =
      MakeLineFormat(o.Class, thermal ? &*thermal : nullptr, o.ChannelB == TChannelB::InfraRed);
  const TLineLayout& layout = format->Layout();
  const TScene scene(o.Seed, o.Picture, layout.ImageColumns, o.ChannelB, o.PictureB);
  const int points = layout.GridPoints;
  std::vector<float> video(3 * static_cast<size_t>(points));
  const double clock = 1.0 + o.ClockPpm * 1e-6;
  const double seconds_per_sample = clock / o.SampleRate;
  const double points_per_second = points / layout.LinePeriod;
  const float floor = layout.Floor, depth = 1.0f - layout.Floor;
  const double carrier_offset = o.CarrierOffsetHz / o.SampleRate;  // cycles a sample

  // video holds lines held - 1, held and held + 1 (line -1 repeats line 0).
  int held = 0;
  format->FillLine(0, scene, video.data() + points);
  std::copy_n(video.data() + points, points, video.data());
  format->FillLine(1, scene, video.data() + 2 * points);

  const size_t n = samples.size();
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) * seconds_per_sample;
    const double g = t * points_per_second - 0.5;  // in grid points from the first line's start
    const double gi = std::floor(g);
    const auto line = static_cast<int>(std::floor((gi + 0.5) / points));
    while (line > held) {
      std::copy(video.begin() + points, video.end(), video.begin());
      ++held;
      format->FillLine(held + 1, scene, video.data() + 2 * points);
    }
    const auto k = static_cast<ptrdiff_t>(gi) - static_cast<ptrdiff_t>(held - 1) * points;
    const float f = static_cast<float>(g - gi);
    const float v = video[static_cast<size_t>(k)] * (1.0f - f) + video[static_cast<size_t>(k) + 1] * f;
    double cycles = kCarrierHz * t + carrier_offset * static_cast<double>(i);
    cycles -= std::floor(cycles);
    samples[i] = (floor + depth * v) * static_cast<float>(std::sin(2.0 * std::numbers::pi * cycles));
  }
}

double MeanSquare(const std::vector<float>& samples) {
  double sum = 0.0;
  for (const float x : samples) sum += static_cast<double>(x) * x;
  return samples.empty() ? 0.0 : sum / static_cast<double>(samples.size());
}

void Fade(const TSynthOptions& o, std::vector<float>& samples) {
  const auto ramp = static_cast<size_t>(std::round(o.FadeSeconds * o.SampleRate));
  const size_t n = samples.size();
  if (ramp == 0) return;
  for (size_t i = 0; i < std::min(ramp, n); ++i) {
    const auto gain = static_cast<float>(static_cast<double>(i) / static_cast<double>(ramp));
    samples[i] *= gain;
    samples[n - 1 - i] *= gain;
  }
}

void Dropout(const TSynthOptions& o, std::vector<float>& samples) {
  const auto first = static_cast<size_t>(std::round(o.DropoutStart * o.SampleRate));
  const auto count = static_cast<size_t>(std::round(o.DropoutSeconds * o.SampleRate));
  const size_t n = samples.size();
  if (first >= n) return;
  std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(first), std::min(count, n - first), 0.0f);
}

}  // namespace

TRecording Synthesise(const TSynthOptions& options) {
  ValidateOptions(options);
  TRecording recording;
  recording.SampleRate = options.SampleRate;
  recording.Channels = options.Channels;
  recording.Bits = options.Bits;
  const auto frames = static_cast<size_t>(std::max(1.0, std::round(options.Duration * options.SampleRate)));
  recording.Samples.assign(frames, 0.0f);

  TRandom noise(options.Seed ^ 0x6e6f697365ULL);
  if (options.Class == TSynthClass::Noise) {
    AddGaussian(noise, 1.0, recording.Samples);
  } else {
    RenderTransmission(options, recording.Samples);
    const double signal_power = MeanSquare(recording.Samples);
    Fade(options, recording.Samples);
    Dropout(options, recording.Samples);
    if (options.SnrDb) {
      const double noise_power = signal_power / std::pow(10.0, *options.SnrDb / 10.0);
      AddGaussian(noise, std::sqrt(noise_power), recording.Samples);
    }
  }

  float peak = 0.0f;
  for (const float x : recording.Samples) peak = std::max(peak, std::fabs(x));
  if (peak > 0.0f) {
    const auto gain = static_cast<float>(kPeakLevel / peak);
    for (float& x : recording.Samples) x *= gain;
  }
  return recording;
}

}  // namespace pellmark::synth
