#include "lrpt/QpskDemodulator.hpp"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace pellmark::lrpt {
namespace {

constexpr unsigned kSamplesPerSymbol = 2;
constexpr unsigned kFilterSpan = 7;   // symbols either side of the matched filter's centre
constexpr unsigned kFilterBank = 32;  // timing phases
constexpr float kSoftScale = 80.0f;   // a symbol component of 1/sqrt(2) maps to about 57
constexpr double kStep = 1.0 / 16.0;  // the coarse search's slope step, in bins a segment

resamp_crcf Resampler(void* p) { return static_cast<resamp_crcf>(p); }
agc_crcf Agc(void* p) { return static_cast<agc_crcf>(p); }
symsync_crcf Symsync(void* p) { return static_cast<symsync_crcf>(p); }
nco_crcf Nco(void* p) { return static_cast<nco_crcf>(p); }
fftplan Fft(void* p) { return static_cast<fftplan>(p); }

int8_t Soft(float v) {
  return static_cast<int8_t>(std::clamp(std::nearbyint(v * kSoftScale), -127.0f, 127.0f));
}

}  // namespace

TQpskDemodulator::TQpskDemodulator(const TDemodulatorConfig& config)
    : config_(config),
      resampled_rate_(kSamplesPerSymbol * config.symbol_rate),
      costas_((config.costas_bandwidth > 0.0f && config.costas_bandwidth <= 0.25f)
                  ? config.costas_bandwidth
                  : throw std::invalid_argument(
                        "demodulator: Costas bandwidth must be in (0, 0.25] of the symbol rate")) {
  if (!(config.sample_rate >= 50000.0 && config.sample_rate <= 1000000.0)) {
    throw std::invalid_argument("demodulator: sample rate must be 50 kHz to 1 MHz");
  }
  if (!(config.symbol_rate > 0.0 && config.symbol_rate * 1.2 <= config.sample_rate)) {
    throw std::invalid_argument("demodulator: symbol rate must be positive and below the sample rate / 1.2");
  }
  if (!(config.roll_off > 0.0f && config.roll_off < 1.0f)) {
    throw std::invalid_argument("demodulator: roll-off must be in (0, 1)");
  }
  if (!(config.timing_bandwidth > 0.0f && config.timing_bandwidth <= 0.2f)) {
    throw std::invalid_argument("demodulator: timing bandwidth must be in (0, 0.2]");
  }
  // The fourth power moves the offset to four times itself, which must stay below Nyquist.
  if (!(config.max_offset_hz >= 0.0 && 4.0 * config.max_offset_hz < resampled_rate_ / 2.0)) {
    throw std::invalid_argument(
        "demodulator: maximum offset must be below a sixteenth of twice the symbol rate");
  }
  const float rate = static_cast<float>(resampled_rate_ / config.sample_rate);
  resampler_ = resamp_crcf_create(rate, 13, 0.45f * std::min(rate, 1.0f), 60.0f, 64);
  agc_ = agc_crcf_create();
  agc_crcf_set_bandwidth(Agc(agc_), 1e-3f);
  symbol_agc_ = agc_crcf_create();
  agc_crcf_set_bandwidth(Agc(symbol_agc_), 1e-3f);
  symsync_ = symsync_crcf_create_rnyquist(LIQUID_FIRFILT_RRC, kSamplesPerSymbol, kFilterSpan, config.roll_off,
                                          kFilterBank);
  symsync_crcf_set_lf_bw(Symsync(symsync_), config.timing_bandwidth);
  nco_ = nco_crcf_create(LIQUID_VCO);
  held_.reserve(kAcquisitionSamples);
  fft_in_.resize(kSegmentSamples);
  fft_out_.resize(kSegmentSamples);
  fft_ = fft_create_plan(kSegmentSamples, reinterpret_cast<liquid_float_complex*>(fft_in_.data()),
                         reinterpret_cast<liquid_float_complex*>(fft_out_.data()), LIQUID_FFT_FORWARD, 0);
}

TQpskDemodulator::~TQpskDemodulator() {
  resamp_crcf_destroy(Resampler(resampler_));
  agc_crcf_destroy(Agc(agc_));
  agc_crcf_destroy(Agc(symbol_agc_));
  symsync_crcf_destroy(Symsync(symsync_));
  nco_crcf_destroy(Nco(nco_));
  fft_destroy_plan(Fft(fft_));
}

void TQpskDemodulator::Process(std::span<const std::complex<float>> samples, std::vector<int8_t>& soft) {
  // One growth per call, none per sample.
  const double ratio = resampled_rate_ / config_.sample_rate / kSamplesPerSymbol;
  soft.reserve(soft.size() + static_cast<size_t>(2.0 * ratio * samples.size()) + 16 +
               (acquired_ ? 0 : kAcquisitionSamples));
  for (const std::complex<float> x : samples) {
    std::complex<float> resampled[4];
    unsigned written = 0;
    resamp_crcf_execute(Resampler(resampler_), x, resampled, &written);
    for (unsigned n = 0; n < written; ++n) {
      if (acquired_) {
        Track(resampled[n], soft);
      } else {
        held_.push_back(resampled[n]);
        if (held_.size() == kAcquisitionSamples) Acquire(soft);
      }
    }
  }
}

void TQpskDemodulator::Flush(std::vector<int8_t>& soft) {
  if (!acquired_) Acquire(soft);
}

void TQpskDemodulator::Acquire(std::vector<int8_t>& soft) {
  // The fourth power of any of the four points is the same, so the modulation folds away and
  // a line is left at four times the carrier offset. One transform over all the held samples
  // would smear that line over many bins as the pass's Doppler slope moves it, and at a weak
  // signal (OQPSK's line is the weaker) the noise then outgrows it: the held samples are cut
  // into short segments whose spectra are summed along each of a set of slopes, and the line
  // is the strongest such track. Its start is where the carrier is at the first held sample.
  const size_t n = held_.size();
  const size_t segments = std::max<size_t>(1, n / kSegmentSamples);
  const double bin_hz = resampled_rate_ / kSegmentSamples;
  const long span = static_cast<long>(std::ceil(4.0 * config_.max_offset_hz / bin_hz));
  const size_t width = static_cast<size_t>(2 * span + 1);
  spectra_.assign(segments * width, 0.0f);
  if (n >= 1024) {
    for (size_t k = 0; k < segments; ++k) {
      std::fill(fft_in_.begin(), fft_in_.end(), std::complex<float>{});
      const size_t first = k * kSegmentSamples;
      for (size_t i = 0; i < kSegmentSamples && first + i < n; ++i) {
        const std::complex<float> s = held_[first + i] * held_[first + i];
        fft_in_[i] = s * s;
      }
      fft_execute(Fft(fft_));
      for (long b = -span; b <= span; ++b) {
        const size_t index = static_cast<size_t>((b + static_cast<long>(kSegmentSamples)) %
                                                 static_cast<long>(kSegmentSamples));
        spectra_[k * width + static_cast<size_t>(b + span)] = std::norm(fft_out_[index]);
      }
    }
    // Slopes up to kMaxSlopeHzPerS, in steps that move the line by a sixteenth of a bin a
    // segment: a coarser slope would meet the line in the middle of the held samples and miss
    // it at their start, where the carrier loop begins.
    const double segment_s = kSegmentSamples / resampled_rate_;
    const double max_step = 4.0 * kMaxSlopeHzPerS * segment_s / bin_hz;  // bins a segment
    const int steps = segments > 1 ? static_cast<int>(std::ceil(max_step / kStep)) : 0;
    double best_power = -1.0;
    double best_bin = 0.0, best_step = 0.0;
    for (int j = -steps; j <= steps; ++j) {
      const double step = kStep * j;
      for (long b = -span; b <= span; ++b) {
        double power = 0.0;
        for (size_t k = 0; k < segments; ++k) {
          const long at = b + std::lround(step * static_cast<double>(k));
          if (at < -span || at > span) continue;
          power += spectra_[k * width + static_cast<size_t>(at + span)];
        }
        if (power > best_power) {
          best_power = power;
          best_bin = static_cast<double>(b);
          best_step = step;
        }
      }
    }
    // Between bins, from the first segment's neighbours of the peak along its track.
    const auto track = [&](long b) {
      if (b < -span || b > span) return 0.0;
      double power = 0.0;
      for (size_t k = 0; k < segments; ++k) {
        const long at = b + std::lround(best_step * static_cast<double>(k));
        if (at >= -span && at <= span) power += spectra_[k * width + static_cast<size_t>(at + span)];
      }
      return power;
    };
    const long peak = static_cast<long>(best_bin);
    const double left = track(peak - 1), middle = track(peak), right = track(peak + 1);
    const double curve = left - 2.0 * middle + right;
    const double fraction = curve < 0.0 ? std::clamp(0.5 * (left - right) / curve, -0.5, 0.5) : 0.0;
    // The first segment's spectrum is its middle's: half a segment back to the first sample.
    const double slope_hz_per_s = best_step * bin_hz / 4.0 / segment_s;
    coarse_hz_ = (best_bin + fraction) * bin_hz / 4.0 - slope_hz_per_s * segment_s / 2.0;
  }
  nco_crcf_set_frequency(Nco(nco_),
                         static_cast<float>(2.0 * std::numbers::pi * coarse_hz_ / resampled_rate_));
  acquired_ = true;
  for (const std::complex<float> x : held_) Track(x, soft);
  held_.clear();
}

void TQpskDemodulator::Track(std::complex<float> x, std::vector<int8_t>& soft) {
  std::complex<float> mixed;
  nco_crcf_mix_down(Nco(nco_), x, &mixed);
  nco_crcf_step(Nco(nco_));
  std::complex<float> levelled;
  agc_crcf_execute(Agc(agc_), mixed, &levelled);
  if (config_.offset_qpsk) {
    const std::complex<float> turned = costas_.Derotate(levelled, 1.0 / kSamplesPerSymbol);
    levelled = {previous_real_, turned.imag()};
    previous_real_ = turned.real();
  }
  std::complex<float> out[4];
  unsigned produced = 0;
  symsync_crcf_execute(Symsync(symsync_), &levelled, 1, out, &produced);
  for (unsigned k = 0; k < produced; ++k) {
    if (config_.offset_qpsk) {
      costas_.Correct(out[k]);
      Emit(out[k], soft);
    } else {
      Emit(costas_.StepQpsk(out[k]), soft);
    }
  }
}

void TQpskDemodulator::Emit(std::complex<float> symbol, std::vector<int8_t>& soft) {
  std::complex<float> levelled;
  agc_crcf_execute(Agc(symbol_agc_), symbol, &levelled);
  soft.push_back(Soft(levelled.real()));
  soft.push_back(Soft(levelled.imag()));
  ++symbols_;
}

TDemodulatorStats TQpskDemodulator::Stats() const {
  TDemodulatorStats stats;
  stats.coarse_offset_hz = coarse_hz_;
  stats.carrier_hz = coarse_hz_ + costas_.Frequency() * config_.symbol_rate / (2.0 * std::numbers::pi);
  stats.symbols = symbols_;
  return stats;
}

}  // namespace pellmark::lrpt
