#include "lrpt/LrptDecoder.hpp"

#include "lrpt/Interleaving.hpp"

namespace pellmark::lrpt {

namespace {

TDemodulatorConfig DemodulatorConfig(const TLrptConfig& config) {
  TDemodulatorConfig demodulation;
  demodulation.sample_rate = config.sample_rate;
  demodulation.offset_qpsk = LrptOffsetQpsk(config.mode);
  demodulation.symbol_rate = LrptSymbolRate(config.mode);
  return demodulation;
}

bool IsImageApid(uint16_t apid) { return apid >= kFirstImageApid && apid < kFirstImageApid + kChannelCount; }

}  // namespace

TLrptDecoder::TLrptDecoder(const TLrptConfig& config)
    : config_(config),
      demodulator_(DemodulatorConfig(config)),
      channels_(kMeteorSequencePerLine, config.max_lines),
      packets_([this](const TSourcePacket& packet) { Packet(packet); }),
      frames_([this](const TDecodedUnit& unit) { Unit(unit); }) {
  if (LrptInterleaved(config.mode)) deframer_ = std::make_unique<TUniqueWordDeframer>();
}

TLrptDecoder::~TLrptDecoder() = default;

void TLrptDecoder::Push(std::span<const std::complex<float>> samples) {
  counts_.samples += samples.size();
  soft_.clear();
  demodulator_.Process(samples, soft_);
  Soft(soft_);
}

void TLrptDecoder::Finish() {
  if (finished_) return;
  finished_ = true;
  soft_.clear();
  demodulator_.Flush(soft_);
  Soft(soft_);
  frames_.Finish();
  packets_.Finish();
}

const TLrptCounts& TLrptDecoder::Counts() const {
  counts_.frames = frames_.Counts();
  counts_.packets = packets_.Counts();
  if (deframer_) counts_.interleaved_blocks = deframer_->Counts().blocks;
  return counts_;
}

void TLrptDecoder::Soft(std::span<const int8_t> soft) {
  if (!deframer_) {
    frames_.Push(soft);
    return;
  }
  deframed_.clear();
  deframer_->Push(soft, deframed_);
  frames_.Push(deframed_);
}

void TLrptDecoder::Unit(const TDecodedUnit& unit) {
  if (unit.rs_ok) packets_.PushVcdu(unit.vcdu);
}

void TLrptDecoder::Packet(const TSourcePacket& packet) {
  if (IsImageApid(packet.apid) && !counts_.imagery_channel) counts_.imagery_channel = packet.virtual_channel;
  if (counts_.imagery_channel && packet.virtual_channel != *counts_.imagery_channel) {
    if (IsImageApid(packet.apid)) ++counts_.other_channel_images;
    return;
  }
  // Before the first image packet the imagery's channel is not known; the packets of that
  // stretch (telemetry at most) carry no pixels.
  if (!counts_.imagery_channel) return;
  channels_.Add(packet);
}

}  // namespace pellmark::lrpt
