#include "lrpt/LrptTransmitter.hpp"

#include "lrpt/Cadu.hpp"

namespace pellmark::lrpt {
namespace {

TModulatorConfig ModulatorConfig(const TTransmitterConfig& config) {
  TModulatorConfig modulation;
  modulation.sample_rate = config.sample_rate;
  modulation.symbol_rate = LrptSymbolRate(config.mode);
  modulation.offset_qpsk = LrptOffsetQpsk(config.mode);
  modulation.esn0_db = config.esn0_db;
  modulation.frequency_offset_hz = config.frequency_offset_hz;
  modulation.doppler_rate_hz_per_s = config.doppler_rate_hz_per_s;
  modulation.seed = config.seed;
  return modulation;
}

// Units the link carries in one scan's time: both modes carry 144 000 coded bits a second
// (the 80k mode's extra symbols are its unique words).
double UnitsPerScan(const TTransmitterConfig& config) {
  const double coded_bits_per_second = 2.0 * 72000.0;
  return config.scan_milliseconds / 1000.0 * coded_bits_per_second / static_cast<double>(kCaduCodedBits);
}

}  // namespace

TLrptTransmitter::TLrptTransmitter(const TTransmitterConfig& config, TSink sink)
    : config_(config),
      sink_(std::move(sink)),
      encoder_(config.quality, config.first_count),
      modulator_(ModulatorConfig(config)),
      framer_(std::make_unique<TPacketFramer>(config.spacecraft, kMsuMrVirtualChannel,
                                              [this](const TVcduBytes& unit) { Unit(unit); })),
      units_per_scan_(UnitsPerScan(config)) {
  if (LrptInterleaved(config.mode)) interleaver_ = std::make_unique<TInterleavedFramer>();
  for (int k = 0; k < config.lead_in_units; ++k) Unit(FillVcdu(config.spacecraft, fill_counter_++));
}

TLrptTransmitter::~TLrptTransmitter() = default;

void TLrptTransmitter::Scan(std::span<const TScanChannel> channels) {
  packets_.clear();
  const uint16_t telemetry = encoder_.Encode(channels, packets_);
  const TPacketTime time{config_.day, config_.first_milliseconds + scans_ * config_.scan_milliseconds, 0};
  ++scans_;
  TSourcePacket packet;
  packet.virtual_channel = kMsuMrVirtualChannel;
  packet.time = time;
  for (TEncodedPacket& p : packets_) {
    packet.apid = p.apid;
    packet.sequence_count = p.sequence_count;
    packet.data = std::move(p.data);
    framer_->PushPacket(packet);
  }
  packet.apid = kTelemetryApid;
  packet.sequence_count = telemetry;
  packet.data.assign(32, 0x55);
  framer_->PushPacket(packet);
  if (config_.paced) {
    const auto due = static_cast<uint64_t>(config_.lead_in_units + scans_ * units_per_scan_);
    while (units_ < due) Unit(FillVcdu(config_.spacecraft, fill_counter_++));
  }
}

void TLrptTransmitter::Finish() {
  framer_->Flush();
  // The next unit's marker, whose first bits end the last unit's code in a known state.
  const uint8_t marker[kSyncBytes] = {0x1A, 0xCF, 0xFC, 0x1D};
  coded_.clear();
  coder_.Encode(marker, coded_);
  Coded(coded_);
  if (interleaver_) {
    // The deinterleaver holds the last bits back by its latency: zeros push them out.
    coded_.assign(kInterleaveBranches * (kInterleaveBranches - 1) * kInterleaveDepth + kInterleavedBlockBits,
                  0);
    Coded(coded_);
  }
  samples_.clear();
  modulator_.Flush(samples_);
  if (!samples_.empty()) sink_(samples_);
}

void TLrptTransmitter::Unit(const TVcduBytes& unit) {
  ++units_;
  coded_.clear();
  coder_.Encode(EncodeCadu(unit), coded_);
  Coded(coded_);
}

void TLrptTransmitter::Coded(std::span<const uint8_t> bits) {
  std::span<const uint8_t> send = bits;
  if (interleaver_) {
    interleaved_.clear();
    interleaver_->Push(bits, interleaved_);
    send = interleaved_;
  }
  samples_.clear();
  modulator_.Process(send, samples_);
  if (!samples_.empty()) sink_(samples_);
}

}  // namespace pellmark::lrpt
