#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "lrpt/ChannelAssembler.hpp"
#include "lrpt/ScanEncoder.hpp"

namespace pellmark::lrpt {
namespace {

using TPicture = std::vector<uint8_t>;  // 1568 wide, row-major

TPicture Picture(int rows, const std::function<int(int x, int y)>& level) {
  TPicture picture(static_cast<size_t>(rows) * kPixelsPerLine);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < kPixelsPerLine; ++x) {
      picture[static_cast<size_t>(y * kPixelsPerLine + x)] =
          static_cast<uint8_t>(std::clamp(level(x, y), 0, 255));
    }
  }
  return picture;
}

// Pictures of the channels through scans of packets and back, as the decoder sees them.
std::vector<TPicture> RoundTrip(const std::vector<std::pair<int, TPicture>>& channels, int quality, int rows,
                                uint16_t first_count) {
  TScanEncoder encoder(quality, first_count);
  TChannelAssembler assembler;
  std::vector<TEncodedPacket> packets;
  for (int scan = 0; scan < rows / kRowsPerLine; ++scan) {
    std::vector<TScanChannel> scan_channels;
    for (const auto& [channel, picture] : channels) {
      scan_channels.push_back(
          {channel, std::span(picture).subspan(static_cast<size_t>(scan) * kRowsPerLine * kPixelsPerLine,
                                               static_cast<size_t>(kRowsPerLine) * kPixelsPerLine)});
    }
    packets.clear();
    const uint16_t telemetry = encoder.Encode(scan_channels, packets);
    for (const TEncodedPacket& p : packets) assembler.Add({p.apid, p.sequence_count, std::nullopt, p.data});
    const uint8_t nothing[] = {0};
    assembler.Add({70, telemetry, std::nullopt, nothing});
  }
  EXPECT_EQ(assembler.Height(), static_cast<uint32_t>(rows));
  EXPECT_EQ(assembler.Counts().sequence_jumps, 0u);
  std::vector<TPicture> out;
  for (const auto& [channel, picture] : channels) {
    EXPECT_EQ(assembler.MissingBlocks(channel), 0u);
    TPicture back(picture.size());
    for (int y = 0; y < rows; ++y) {
      assembler.Row(channel, static_cast<uint32_t>(y), &back[static_cast<size_t>(y * kPixelsPerLine)]);
    }
    out.push_back(std::move(back));
  }
  return out;
}

TEST(ScanEncoder, PicturesComeBackWithinTheCompressionsError) {
  constexpr int kRows = 48;
  const std::vector<std::pair<int, TPicture>> channels = {
      {1, Picture(kRows,
                  [](int x, int y) { return 128 + static_cast<int>(90 * std::sin(x / 60.0 + y / 13.0)); })},
      {2, Picture(kRows, [](int x, int y) { return (x / 40 + y / 10) % 2 ? 200 : 40; })},      // edges
      {3, Picture(kRows, [](int x, int y) { return 100 + (x * 7 + y * 13) % 31 + x / 20; })},  // texture
  };
  const struct {
    int quality;
    double min_psnr;
  } cases[] = {{100, 50}, {90, 35}, {75, 30}, {40, 26}};
  for (const auto& c : cases) {
    const std::vector<TPicture> back = RoundTrip(channels, c.quality, kRows, 16360);
    for (size_t i = 0; i < channels.size(); ++i) {
      const TPicture& sent = channels[i].second;
      double sum = 0;
      for (size_t p = 0; p < sent.size(); ++p) sum += (sent[p] - back[i][p]) * (sent[p] - back[i][p]);
      const double psnr =
          sum == 0 ? 99 : 10 * std::log10(255.0 * 255 / (sum / static_cast<double>(sent.size())));
      EXPECT_GE(psnr, c.min_psnr) << "quality " << c.quality << ", channel " << channels[i].first;
    }
  }
}

// Where the compression loses nothing (flat blocks at quality 100) the chain is bit-exact.
TEST(ScanEncoder, FlatBlocksAtFullQualityComeBackExactly) {
  constexpr int kRows = 24;
  const TPicture picture = Picture(kRows, [](int x, int y) { return (x / 8 * 37 + y / 8 * 101) % 256; });
  const std::vector<TPicture> back = RoundTrip({{1, picture}, {2, picture}, {5, picture}}, 100, kRows, 16383);
  for (const TPicture& channel : back) EXPECT_EQ(channel, picture);
}

TEST(ScanEncoder, RefusesWhatNoScanHolds) {
  EXPECT_THROW(TScanEncoder(0, 0), std::invalid_argument);
  EXPECT_THROW(TScanEncoder(101, 0), std::invalid_argument);
  TScanEncoder encoder(80, 0);
  std::vector<TEncodedPacket> out;
  const std::vector<uint8_t> rows(static_cast<size_t>(kRowsPerLine) * kPixelsPerLine);
  const std::vector<uint8_t> short_rows(rows.size() - 1);
  const TScanChannel bad_channel[] = {{1, rows}, {7, rows}};
  const TScanChannel bad_rows[] = {{1, rows}, {2, short_rows}};
  EXPECT_THROW(encoder.Encode(bad_channel, out), std::invalid_argument);
  EXPECT_THROW(encoder.Encode(bad_rows, out), std::invalid_argument);
  EXPECT_TRUE(out.empty());  // nothing of a refused scan is sent
}

}  // namespace
}  // namespace pellmark::lrpt
