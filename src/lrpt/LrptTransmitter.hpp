#pragma once
// The sending road, the exact inverse of the receiving one: MSU-MR scans (8 rows of each
// channel) to image packets with their time stamps and one telemetry packet a scan, packed
// into the imagery's virtual channel data units, Reed-Solomon coded, randomised, behind their
// sync markers, convolutionally coded (and, in the 80 ksymbol/s mode, interleaved with its
// unique words), modulated, with the channel's offset, Doppler slope and noise. For the
// synthesiser, the round-trip tests, the sensitivity sweep and the benchmarks; complex samples
// go to the sink as they are made, so a whole pass never sits in memory.
//
// Pacing: the instrument makes a scan every scan_milliseconds whatever the link does, and the
// downlink fills the time a scan's packets leave over with units of the fill channel. With
// `paced`, fill units are sent after each scan's packets until the air time reaches the
// scan's share, so a recording lasts as long as the pass it stands for; without it, scans go
// back to back (short test signals). A scan whose packets take longer than its share is sent
// whole and the next one starts late, as a link can only fall behind.
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "lrpt/ConvolutionalCode.hpp"
#include "lrpt/Interleaving.hpp"
#include "lrpt/LrptMode.hpp"
#include "lrpt/PacketFramer.hpp"
#include "lrpt/QpskModulator.hpp"
#include "lrpt/ScanEncoder.hpp"

namespace pellmark::lrpt {

inline constexpr uint8_t kMsuMrVirtualChannel = 5;
inline constexpr uint16_t kTelemetryApid = 70;
// Eight rows of the instrument's 0.1536 s each.
inline constexpr uint32_t kScanMilliseconds = 1229;

struct TTransmitterConfig {
  TLrptMode mode = TLrptMode::lmOqpsk72;
  double sample_rate = 150000.0;
  std::optional<double> esn0_db;  // none: no noise
  double frequency_offset_hz = 0.0;
  double doppler_rate_hz_per_s = 0.0;
  uint32_t seed = 1;
  int quality = 80;  // of the block compression, 1..100
  uint8_t spacecraft = 0;
  uint16_t first_count = 0;
  uint16_t day = 1;
  uint32_t first_milliseconds = 43200000;  // of the day, of the first scan
  uint32_t scan_milliseconds = kScanMilliseconds;
  // Fill units sent ahead of the first scan, as the downlink sends them between data: they
  // carry the receiver's loops through their pull-in.
  int lead_in_units = 0;
  bool paced = false;
};

class TLrptTransmitter {
 public:
  using TSink = std::function<void(std::span<const std::complex<float>>)>;
  // Throws std::invalid_argument for a rate, offset or quality out of range.
  TLrptTransmitter(const TTransmitterConfig& config, TSink sink);
  ~TLrptTransmitter();
  TLrptTransmitter(const TLrptTransmitter&) = delete;
  TLrptTransmitter& operator=(const TLrptTransmitter&) = delete;

  // One scan; throws std::invalid_argument as TScanEncoder::Encode does.
  void Scan(std::span<const TScanChannel> channels);
  // Sends what is held, a last marker so the last unit can be decoded, and the filters' tails.
  void Finish();

  uint64_t UnitsSent() const { return units_; }
  double NoiseVariance() const { return modulator_.NoiseVariance(); }

 private:
  void Unit(const TVcduBytes& unit);
  void Coded(std::span<const uint8_t> bits);

  TTransmitterConfig config_;
  TSink sink_;
  TScanEncoder encoder_;
  TQpskModulator modulator_;
  TConvolutionalEncoder coder_;
  std::unique_ptr<TPacketFramer> framer_;
  std::unique_ptr<TInterleavedFramer> interleaver_;
  std::vector<TEncodedPacket> packets_;
  std::vector<uint8_t> coded_, interleaved_;
  std::vector<std::complex<float>> samples_;
  uint32_t scans_ = 0;
  uint64_t units_ = 0;
  uint32_t fill_counter_ = 0;
  double units_per_scan_ = 0.0;
};

}  // namespace pellmark::lrpt
