#include "lrpt/QpskModulator.hpp"

#include <liquid/liquid.h>

#include <cmath>
#include <stdexcept>

namespace pellmark::lrpt {
namespace {

constexpr unsigned kSamplesPerSymbol = 4;
constexpr unsigned kPulseSpan = 8;  // symbols either side

firinterp_crcf Interp(void* p) { return static_cast<firinterp_crcf>(p); }
resamp_crcf Resampler(void* p) { return static_cast<resamp_crcf>(p); }

}  // namespace

TQpskModulator::TQpskModulator(const TModulatorConfig& config) : config_(config), random_(config.seed) {
  if (!(config.sample_rate >= 50000.0 && config.sample_rate <= 1000000.0)) {
    throw std::invalid_argument("modulator: sample rate must be 50 kHz to 1 MHz");
  }
  if (!(config.symbol_rate > 0.0 && config.symbol_rate * 1.2 <= config.sample_rate)) {
    throw std::invalid_argument("modulator: symbol rate must be positive and below the sample rate / 1.2");
  }
  if (!(config.roll_off > 0.0f && config.roll_off < 1.0f)) {
    throw std::invalid_argument("modulator: roll-off must be in (0, 1)");
  }
  if (!(std::abs(config.frequency_offset_hz) < config.sample_rate / 4.0) ||
      !std::isfinite(config.doppler_rate_hz_per_s)) {
    throw std::invalid_argument("modulator: frequency offset must be below a quarter of the sample rate");
  }
  if (config.esn0_db && !(*config.esn0_db > -20.0 && *config.esn0_db < 100.0)) {
    throw std::invalid_argument("modulator: Es/N0 must be in (-20, 100) dB");
  }
  std::vector<float> taps(2 * kSamplesPerSymbol * kPulseSpan + 1);
  liquid_firdes_prototype(LIQUID_FIRFILT_RRC, kSamplesPerSymbol, kPulseSpan, config.roll_off, 0.0f,
                          taps.data());
  // Unit mean output power for unit-power symbols: sum of squared taps = samples per symbol.
  double energy = 0.0;
  for (float t : taps) energy += double(t) * t;
  const float gain = static_cast<float>(std::sqrt(kSamplesPerSymbol / energy));
  for (float& t : taps) t *= gain;
  interp_ = firinterp_crcf_create(kSamplesPerSymbol, taps.data(), static_cast<unsigned>(taps.size()));
  const float rate = static_cast<float>(config.sample_rate / (kSamplesPerSymbol * config.symbol_rate));
  resampler_ = resamp_crcf_create(rate, 13, 0.45f * std::min(rate, 1.0f), 60.0f, 64);
  if (config.esn0_db) {
    const double es = config.sample_rate / config.symbol_rate;
    noise_sigma_ = std::sqrt(es / std::pow(10.0, *config.esn0_db / 10.0) / 2.0);
  }
}

TQpskModulator::~TQpskModulator() {
  firinterp_crcf_destroy(Interp(interp_));
  resamp_crcf_destroy(Resampler(resampler_));
}

void TQpskModulator::Symbol(float i, float q, std::vector<std::complex<float>>& out) {
  std::complex<float> shaped[kSamplesPerSymbol];
  firinterp_crcf_execute(Interp(interp_), {i, q}, shaped);
  for (unsigned k = 0; k < kSamplesPerSymbol; ++k) {
    std::complex<float> x = shaped[k];
    if (config_.offset_qpsk) {
      const float delayed = q_delay_[0];
      q_delay_[0] = q_delay_[1];
      q_delay_[1] = x.imag();
      x = {x.real(), delayed};
    }
    std::complex<float> resampled[4];
    unsigned written = 0;
    resamp_crcf_execute(Resampler(resampler_), x, resampled, &written);
    for (unsigned n = 0; n < written; ++n) {
      // The frequency at the middle of the step makes the phase exactly f0 t + rate t^2 / 2.
      const double t = (static_cast<double>(sample_index_++) + 0.5) / config_.sample_rate;
      const double frequency = config_.frequency_offset_hz + config_.doppler_rate_hz_per_s * t;
      const double radians = 2.0 * 3.14159265358979323846 * phase_;
      std::complex<float> y = resampled[n] * std::complex<float>(static_cast<float>(std::cos(radians)),
                                                                 static_cast<float>(std::sin(radians)));
      phase_ += frequency / config_.sample_rate;
      phase_ -= std::floor(phase_);
      if (noise_sigma_ > 0.0) {
        y += std::complex<float>(static_cast<float>(noise_sigma_) * normal_(random_),
                                 static_cast<float>(noise_sigma_) * normal_(random_));
      }
      out.push_back(y);
    }
  }
}

void TQpskModulator::Process(std::span<const uint8_t> bits, std::vector<std::complex<float>>& out) {
  constexpr float kLevel = 0.70710678f;
  // One growth per call, none per sample.
  const double per_symbol = config_.sample_rate / config_.symbol_rate;
  out.reserve(out.size() + static_cast<size_t>((bits.size() / 2 + 2) * per_symbol) + 8);
  for (uint8_t b : bits) {
    const int bit = b != 0 ? 1 : 0;
    if (pending_bit_ < 0) {
      pending_bit_ = bit;
      continue;
    }
    Symbol(pending_bit_ ? kLevel : -kLevel, bit ? kLevel : -kLevel, out);
    pending_bit_ = -1;
  }
}

void TQpskModulator::Flush(std::vector<std::complex<float>>& out) {
  for (unsigned k = 0; k < 2 * kPulseSpan + 4; ++k) Symbol(0.0f, 0.0f, out);
}

}  // namespace pellmark::lrpt
