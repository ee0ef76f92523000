#include "LrptSweep.hpp"

#include "lrpt/LrptDecoder.hpp"

namespace pellmark::lrptsweep {

TLrptSweep::TLrptSweep(const lrpt::TTransmitterConfig& link, int lines) : link_(link) {
  synth::TLrptSynthOptions options;
  options.Link = link;
  options.Duration = lines * link.scan_milliseconds / 1000.0 + 1e-6;
  pictures_ = synth::LrptPictures(options);
  reference_ = Run(std::nullopt, 1).lines;
}

TSweepResult TLrptSweep::Measure(std::optional<double> esn0_db, uint32_t seed) const {
  const TRun run = Run(esn0_db, seed);
  TSweepResult result;
  result.lines_sent = static_cast<size_t>(pictures_.Rows / lrpt::kRowsPerLine);
  result.frames = run.frames;
  for (const auto& [time, rows] : run.lines) {
    const auto truth = reference_.find(time);
    if (truth != reference_.end() && truth->second == rows) ++result.lines_decoded;
  }
  return result;
}

TLrptSweep::TRun TLrptSweep::Run(std::optional<double> esn0_db, uint32_t seed) const {
  using lrpt::kPixelsPerLine;
  using lrpt::kRowsPerLine;
  lrpt::TLrptConfig receiving;
  receiving.sample_rate = link_.sample_rate;
  receiving.mode = link_.mode;
  lrpt::TLrptDecoder decoder(receiving);
  lrpt::TTransmitterConfig sending = link_;
  sending.esn0_db = esn0_db;
  sending.seed = seed;
  lrpt::TLrptTransmitter transmitter(
      sending, [&](std::span<const std::complex<float>> samples) { decoder.Push(samples); });
  const size_t scan = static_cast<size_t>(kRowsPerLine) * kPixelsPerLine;
  std::vector<lrpt::TScanChannel> channels;
  for (int line = 0; line < pictures_.Rows / kRowsPerLine; ++line) {
    channels.clear();
    for (const synth::TLrptChannel& c : pictures_.Channels) {
      channels.push_back({c.Channel, std::span<const uint8_t>(c.Pixels).subspan(line * scan, scan)});
    }
    transmitter.Scan(channels);
  }
  transmitter.Finish();
  decoder.Finish();

  TRun run;
  run.frames = decoder.Counts().frames;
  const lrpt::TChannelAssembler& got = decoder.Channels();
  std::vector<uint8_t> rows(pictures_.Channels.size() * scan);
  for (size_t line = 0; line < got.Lines(); ++line) {
    const std::optional<uint32_t> time = got.LineTime(line);
    if (!time) continue;
    for (size_t c = 0; c < pictures_.Channels.size(); ++c) {
      const int channel = pictures_.Channels[c].Channel;
      for (int y = 0; y < kRowsPerLine; ++y) {
        uint8_t* out = &rows[c * scan + static_cast<size_t>(y) * kPixelsPerLine];
        if (got.HasChannel(channel)) {
          got.Row(channel, static_cast<uint32_t>(line * kRowsPerLine + static_cast<size_t>(y)), out);
        } else {
          std::fill_n(out, kPixelsPerLine, uint8_t{0});
        }
      }
    }
    run.lines.emplace(*time, rows);
  }
  return run;
}

}  // namespace pellmark::lrptsweep
