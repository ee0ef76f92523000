// The lines' times from the packets' own stamps: the onboard clock's Moscow time turned to UTC,
// the date from the recording, a pass over the onboard midnight kept continuous, wild stamps
// left out, and the line rate measured from the stamps only when it is the instrument's.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "lrpt/ScanEncoder.hpp"
#include "lrpt/ScanTime.hpp"

namespace pellmark::lrpt {
namespace {

// 2026-03-05 00:00:00 UTC.
constexpr double kDay = 1772668800.0;

// `lines` scans of three channels, line i stamped stamp(i) (nothing: no time stamp).
TChannelAssembler Pass(int lines, const std::function<std::optional<uint32_t>(int)>& stamp) {
  std::vector<uint8_t> rows(static_cast<size_t>(kRowsPerLine) * kPixelsPerLine, 120);
  const TScanChannel scan[] = {{1, rows}, {2, rows}, {3, rows}};
  TScanEncoder encoder(80, 100);
  TChannelAssembler channels;
  std::vector<TEncodedPacket> packets;
  for (int line = 0; line < lines; ++line) {
    packets.clear();
    encoder.Encode(scan, packets);
    for (const TEncodedPacket& p : packets) {
      channels.Add(TImagePacket{p.apid, p.sequence_count, stamp(line), p.data});
    }
  }
  return channels;
}

TEST(ScanTime, StampsGiveTheFirstRowsUtcTimeOnTheRecordingsDate) {
  const struct {
    const char* Name;
    double Start;      // UTC of row 0, Unix seconds
    double Recording;  // the recording's start as its name says
    double Row;        // the clock's seconds a row
  } cases[] = {
      {"morning pass", kDay + 9 * 3600 + 14 * 60 + 23.456, kDay + 9 * 3600 + 14 * 60, 0.1536},
      // 21:00 UTC is the onboard midnight: the stamps start again from 0 during the pass.
      {"over the onboard midnight", kDay + 21 * 3600 - 20.0, kDay + 21 * 3600 - 60, 0.1536},
      // Past UTC midnight, recorded from a minute before it: the recording's day is the day before.
      {"over the UTC midnight", kDay + 30.0, kDay - 30.0, 0.1536},
      // A clock a little slower than the nominal scan: its own rate is taken.
      {"measured rate", kDay + 12 * 3600, kDay + 12 * 3600 - 10, 0.1541},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TChannelAssembler channels =
        Pass(60, [&](int line) { return StampMilliseconds(c.Start + line * kRowsPerLine * c.Row); });
    const std::optional<TScanTiming> timing = ScanTiming(channels, c.Recording);
    ASSERT_TRUE(timing.has_value());
    // The stamps keep whole milliseconds.
    EXPECT_NEAR(timing->Start, c.Start, 0.002);
    EXPECT_NEAR(timing->SecondsPerRow, c.Row, 2e-6);
    EXPECT_EQ(timing->StampedLines, 60u);
  }
}

TEST(ScanTime, WildStampsAreLeftOutAndARateNotTheInstrumentsIsNotTaken) {
  const double start = kDay + 5000.25;
  // Two lines with stamps from nowhere, one line without: the rest place the pass.
  const TChannelAssembler wild = Pass(40, [&](int line) -> std::optional<uint32_t> {
    if (line == 7) return 12345u;
    if (line == 30) return StampMilliseconds(start + 600);
    if (line == 12) return std::nullopt;
    return StampMilliseconds(start + line * kRowsPerLine * kSecondsPerRow);
  });
  const std::optional<TScanTiming> timing = ScanTiming(wild, kDay + 4990);
  ASSERT_TRUE(timing.has_value());
  EXPECT_NEAR(timing->Start, start, 0.002);
  EXPECT_EQ(timing->StampedLines, 37u);

  // A clock that stands still is no measure of the scan: the nominal rate, the stamps' time.
  const TChannelAssembler stuck = Pass(40, [&](int) { return StampMilliseconds(start); });
  const std::optional<TScanTiming> nominal = ScanTiming(stuck, kDay + 4990);
  ASSERT_TRUE(nominal.has_value());
  EXPECT_DOUBLE_EQ(nominal->SecondsPerRow, kSecondsPerRow);
  EXPECT_NEAR(nominal->Start, start - 19.5 * kRowsPerLine * kSecondsPerRow, 1.0);

  EXPECT_FALSE(ScanTiming(Pass(5, [](int) { return std::nullopt; }), kDay).has_value());
}

TEST(ScanTime, StampsAreMillisecondsOfTheMoscowDay) {
  EXPECT_EQ(StampMilliseconds(kDay), 3u * 3600 * 1000);
  EXPECT_EQ(StampMilliseconds(kDay + 21 * 3600 + 1.5), 1500u);
  EXPECT_EQ(StampMilliseconds(kDay - 0.25), 3u * 3600 * 1000 - 250);
}

}  // namespace
}  // namespace pellmark::lrpt
