#pragma once
// The whole receiving road of an LRPT recording, streamed: complex samples in blocks, through
// the demodulator (and, in the 80 ksymbol/s mode, the unique-word deframer and deinterleaver),
// the frame decoder, the packet assembler, into the MSU-MR channel pictures.
//
// Only the imagery's virtual channel reaches the channel assembler, whose line placement
// relies on that channel's sequence counts alone: the first channel that brings an MSU-MR image
// packet is taken as it, and the image packets of any other channel are counted and left out.
//
// Memory: every stage is bounded (the demodulator's acquisition buffer, three units of soft
// bits, one packet per channel, the interleaver's cells); only the pictures grow, by a line
// per scan, up to the assembler's line limit.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "lrpt/ChannelAssembler.hpp"
#include "lrpt/FrameDecoder.hpp"
#include "lrpt/LrptMode.hpp"
#include "lrpt/PacketAssembler.hpp"
#include "lrpt/QpskDemodulator.hpp"

namespace pellmark::lrpt {

struct TLrptConfig {
  double sample_rate = 150000.0;
  TLrptMode mode = TLrptMode::lmOqpsk72;
  size_t max_lines = kDefaultMaxLines;
};

struct TLrptCounts {
  uint64_t samples = 0;
  TFrameCounts frames;
  TAssemblerCounts packets;
  size_t other_channel_images = 0;  // image packets on a virtual channel not the imagery's
  std::optional<uint8_t> imagery_channel;
  size_t interleaved_blocks = 0;  // the 80k mode: blocks its unique words framed
};

class TLrptDecoder {
 public:
  // Throws std::invalid_argument for a rate the demodulator does not take.
  explicit TLrptDecoder(const TLrptConfig& config);
  ~TLrptDecoder();
  TLrptDecoder(const TLrptDecoder&) = delete;
  TLrptDecoder& operator=(const TLrptDecoder&) = delete;

  void Push(std::span<const std::complex<float>> samples);
  // The recording has ended: what the stages still hold is decoded.
  void Finish();

  const TChannelAssembler& Channels() const { return channels_; }
  const TLrptCounts& Counts() const;
  TDemodulatorStats Demodulator() const { return demodulator_.Stats(); }
  // Units that passed Reed-Solomon, with or without corrections.
  size_t GoodUnits() const { return counts_.frames.clean + counts_.frames.corrected; }

 private:
  void Soft(std::span<const int8_t> soft);
  void Unit(const TDecodedUnit& unit);
  void Packet(const TSourcePacket& packet);

  TLrptConfig config_;
  TQpskDemodulator demodulator_;
  std::unique_ptr<class TUniqueWordDeframer> deframer_;
  TChannelAssembler channels_;
  TPacketAssembler packets_;
  TFrameDecoder frames_;
  std::vector<int8_t> soft_;
  std::vector<int8_t> deframed_;
  mutable TLrptCounts counts_;
  bool finished_ = false;
};

}  // namespace pellmark::lrpt
