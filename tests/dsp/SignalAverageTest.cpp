/*
 * The averager folds a stream at a set length and keeps one mean for each position, separately for
 * Re and Im. The tests feed it ramps and uneven block sizes and compare means, pass count and
 * position with values worked out by hand or taken from a second averager. A length has to be set
 * before the first block, and setting it also clears what was gathered.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dsp/SignalProcessing.hpp"

namespace pellmark::dsp {
namespace {

// Copies the span into a vector, which EXPECT_EQ can compare and print.
std::vector<float> Values(std::span<const float> s) { return {s.begin(), s.end()}; }

// Counts from 1, with Im at -10 times Re, so a mix-up of the two parts or of positions changes the
// means.
std::vector<TSamplePair> Stream(int32_t n) {
  std::vector<TSamplePair> pairs;
  for (int32_t i = 1; i <= n; ++i) pairs.push_back({static_cast<float>(i), static_cast<float>(-10 * i)});
  return pairs;
}

TEST(SignalAverageTest, FoldsTheStreamAtItsLength) {
  TSignalAverage avg;
  avg.SetLength(4);
  std::vector<TSamplePair> stream = Stream(9);
  avg.DataIn(nullptr, stream.data(), 9);
  // Position 0 has seen 1, 5, 9; the others two values each.
  EXPECT_EQ(Values(avg.MeanRe()), (std::vector<float>{5, 4, 5, 6}));
  EXPECT_EQ(Values(avg.MeanIm()), (std::vector<float>{-50, -40, -50, -60}));
  // A pass counts as soon as it has begun: nine samples at length 4 are two full passes and one
  // sample of the third, which leaves the position at 1.
  EXPECT_EQ(avg.PassCount(), 3);
  EXPECT_EQ(avg.Position(), 1);
  // A sink: the block leaves as it came.
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(stream[static_cast<size_t>(i)].Re, i + 1);
}

TEST(SignalAverageTest, HowTheStreamIsCutIntoBlocksDoesNotMatter) {
  std::vector<TSamplePair> stream;
  for (int i = 0; i < 1000; ++i)
    stream.push_back({static_cast<float>(i % 37) * 0.3f, static_cast<float>(i) / 7});
  TSignalAverage whole, pieces;
  whole.SetLength(13);
  pieces.SetLength(13);
  whole.ProcessBlock(stream.data(), 1000);
  // The sizes run 1, 2, ... 29 and start over at 1, so some blocks are shorter than the length of
  // 13 and some span it more than twice. The min cuts the last block to what is left.
  for (int32_t at = 0, size = 1; at < 1000; at += size, size = size % 29 + 1) {
    pieces.ProcessBlock(stream.data() + at, std::min(size, 1000 - at));
  }
  EXPECT_EQ(Values(pieces.MeanRe()), Values(whole.MeanRe()));
  EXPECT_EQ(Values(pieces.MeanIm()), Values(whole.MeanIm()));
  EXPECT_EQ(pieces.PassCount(), whole.PassCount());
}

TEST(SignalAverageTest, MeansAreTakenInExtendedPrecision) {
  // Three passes over one position. Summed in singles, 2 * 17893128 + 31391484 rounds to a
  // multiple of 4 and the mean comes out as 22392582.
  TSignalAverage avg;
  avg.SetLength(1);
  TSamplePair block[] = {{22472948, 3}, {13313308, 4}, {31391484, 5}};
  avg.ProcessBlock(block, 3);
  // The true sum is 67177740 and a third of it is exactly 22392580, which a single can hold.
  EXPECT_EQ(avg.MeanRe()[0], 22392580.0f);
  EXPECT_EQ(avg.MeanIm()[0], 4);
}

TEST(SignalAverageTest, ResetAndSetLengthClear) {
  TSignalAverage avg;
  EXPECT_EQ(avg.Length(), 0);
  EXPECT_TRUE(avg.MeanRe().empty());
  std::vector<TSamplePair> stream = Stream(6);
  for (bool via_set_length : {false, true}) {
    SCOPED_TRACE(via_set_length ? "SetLength with the current length" : "Reset");
    avg.SetLength(4);
    // Six samples at length 4 stop in the middle of the second pass, so sums, counts and position
    // all have something to clear.
    avg.ProcessBlock(stream.data(), 6);
    if (via_set_length) {
      avg.SetLength(4);
    } else {
      avg.Reset();
    }
    EXPECT_EQ(Values(avg.MeanRe()), std::vector<float>(4, 0));
    EXPECT_EQ(Values(avg.MeanIm()), std::vector<float>(4, 0));
    EXPECT_EQ(avg.PassCount(), 0);
    EXPECT_EQ(avg.Position(), 0);
    // Counting starts again from position 0.
    avg.ProcessBlock(stream.data(), 2);
    // Positions without a sample yet read as 0.
    EXPECT_EQ(Values(avg.MeanRe()), (std::vector<float>{1, 2, 0, 0}));
  }
}

TEST(SignalAverageTest, ABlockBeforeALengthOrANegativeLengthIsRefused) {
  TSignalAverage avg;
  TSamplePair block[1] = {{1, 1}};
  EXPECT_THROW(avg.ProcessBlock(block, 1), std::logic_error);
  // Zero is accepted as a length and puts the averager back into the state in which blocks are
  // refused; only a negative length is refused by the setter itself.
  avg.SetLength(0);
  EXPECT_THROW(avg.ProcessBlock(block, 1), std::logic_error);
  EXPECT_THROW(avg.SetLength(-1), std::invalid_argument);
}

}  // namespace
}  // namespace pellmark::dsp
