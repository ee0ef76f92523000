/*
 * Drives a signal source with wave files and a test capture device and checks what the end of its
 * chain receives. The path runs from 16-bit frames through channel selection into pairs, then
 * through the gain control when it is on, and on in blocks to the sink. The first tests call those
 * two steps as plain functions; the fixture tests link a journaling sink to the source and play
 * files written to a temporary directory. Tests that compare raw sample values switch the gain
 * control off first, because it scales them block by block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/CaptureTestDevice.hpp"
#include "dsp/SignalProcessing.hpp"
#include "support/TempDir.hpp"
#include "support/WavWriter.hpp"

namespace pellmark::dsp {
namespace {

using test::PcmWav;
using test::Samples16;
using Journal = std::vector<std::string>;

// The end of a chain: journals what reaches it and keeps a copy of every block.
class Sink : public TSignalProcessor {
 public:
  Journal journal;
  std::vector<std::vector<TSamplePair>> blocks;
  std::vector<TSignalProcessor*> senders;

  void SetSampleRate(int32_t rate) override {
    journal.push_back("rate " + std::to_string(rate));
    TSignalProcessor::SetSampleRate(rate);
  }
  void BeginStream() override { journal.push_back("begin"); }
  void EndStream() override { journal.push_back("end"); }
  void DataIn(TSignalProcessor* sender, TSamplePair* data, int32_t count) override {
    senders.push_back(sender);
    TSignalProcessor::DataIn(sender, data, count);
  }
  void ProcessBlock(TSamplePair* data, int32_t count) override {
    journal.push_back("block " + std::to_string(count));
    // Copies the pairs, so that a test can compare them after the play, whatever becomes of the
    // caller's buffer.
    blocks.emplace_back(data, data + count);
  }
};

class SignalSourceTest : public ::testing::Test {
 protected:
  SignalSourceTest() { source_.SetDataSink(&sink_); }
  std::string Write(const std::string& bytes, const std::string& name = "in.wav") {
    return test::WriteFile(dir_ / name, bytes).string();
  }
  test::TempDir dir_;
  std::vector<std::string> messages_;
  // The callback writes to messages_ through this; messages_ is declared earlier, so it is built
  // before the source and destroyed after it.
  TSignalSource source_{[this](const std::string& text, const std::string& caption) {
    messages_.push_back(text + " | " + caption);
  }};
  Sink sink_;
};

std::vector<int16_t> Ramp(int32_t n) {
  std::vector<int16_t> v(static_cast<size_t>(n));
  // The modulo keeps values in 0 to 32767; frame 32768 starts again at 0, so longer ramps repeat.
  for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(i % 32768);
  return v;
}

TEST(ChannelSelectTest, FramesBecomePairsByTheSelection) {
  using enum TChannelSelect;
  struct Case {
    TChannelSelect select;
    int16_t l, r;
    float re, im;
  };
  // Sum and difference are halved in wider arithmetic and cut toward zero: -3 + 0 gives -1.5 and
  // so -1, and -32768 twice gives -65536 / 2 = -32768 without wrapping. The difference is right
  // minus left: L=1, R=-2 gives -3 / 2 and so -1.
  const std::vector<Case> cases = {
      {chSum, -3, 0, -1, 0},
      {chSum, 3, 0, 1, 0},
      {chSum, -32768, -32768, -32768, 0},
      {chSum, 32767, 32767, 32767, 0},
      {chDiff, 1, -2, -1, 0},
      {chDiff, -2, 1, 1, 0},
      {chDiff, -32768, 32767, 32767, 0},
      {chDiff, 32767, -32768, -32767, 0},
      {chLeft, 5, 9, 5, 0},
      {chRight, 5, 9, 9, 0},
      {chCplx, 5, -9, 5, -9},
      {chMonoToBoth, 5, -9, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.select) << " L=" << c.l << " R=" << c.r);
    // The frame under test comes second, so a wrong stride between frames shows; the zero frame
    // before it must give a zero Re.
    const int16_t frames[] = {0, 0, c.l, c.r};
    // Filled with 99, so a selection that left Im unwritten would not pass for one that sets 0.
    TSamplePair pairs[2] = {{99, 99}, {99, 99}};
    SelectChannels(c.select, frames, 2, pairs);
    EXPECT_EQ(pairs[0].Re, 0);
    EXPECT_EQ(pairs[1].Re, c.re);
    EXPECT_EQ(pairs[1].Im, c.im);
  }
}

std::vector<TSamplePair> Block(const std::vector<std::pair<float, float>>& values) {
  std::vector<TSamplePair> block;
  for (auto [re, im] : values) block.push_back({re, im});
  return block;
}

TEST(AgcTest, GainFallsAtOnceAndRisesTenPercentABlock) {
  struct Case {
    const char* name;
    float gain_in;
    std::vector<std::pair<float, float>> block;
    float gain_out;
  };
  // The target gain is 16384 divided by the block's peak, with the peak taken as at least 1000, so
  // it is at most 16.384. A gain above the target drops to it; one at or below it grows by 10 %,
  // even past it. A peak of 4096 gives a target of 4: a gain of 8 falls to 4, while 4 rises to
  // 4.4.
  const std::vector<Case> cases = {
      {"quieter than the target rises", 1.0f, {{2000, 0}, {-100, 5}}, 1.1f},
      {"silence uses the peak floor", 17.0f, {{0, 0}, {0, 0}}, 16.384f},
      {"a peak under the floor counts as the floor", 17.0f, {{500, -999}}, 16.384f},
      {"silence below the floor's gain still rises", 16.0f, {{0, 0}}, 17.6f},
      {"louder falls in the same block", 8.0f, {{4096, 0}, {-10, 3}}, 4.0f},
      {"equality counts as quieter", 4.0f, {{4096, 0}}, 4.4f},
      {"a negative peak counts", 8.0f, {{-8192, 100}}, 2.0f},
      {"the Im half counts", 8.0f, {{10, 4096}}, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TSamplePair> block = Block(c.block);
    const float gain = ApplyAgc(c.gain_in, block.data(), static_cast<int32_t>(block.size()));
    EXPECT_FLOAT_EQ(gain, c.gain_out);
    for (size_t i = 0; i < block.size(); ++i) {
      EXPECT_EQ(block[i].Re, c.block[i].first * gain);
      EXPECT_EQ(block[i].Im, c.block[i].second * gain);
    }
  }
}

TEST(AgcTest, ASteadySignalAlternatesBelowTheCeiling) {
  float gain = 1.0f;
  std::vector<float> gains;
  // Silence gives the target 16.384. From 1.0 the gain passes it after 30 blocks (1.1^30 is about
  // 17.45), falls to 16.384, rises to 18.0224 because equality counts as quieter, and falls again,
  // so well before block 56 it repeats every two blocks.
  for (int i = 0; i < 60; ++i) {
    std::vector<TSamplePair> silence(8);
    gain = ApplyAgc(gain, silence.data(), 8);
    EXPECT_LE(gain, 16.384f * 1.1f);
    gains.push_back(gain);
  }
  EXPECT_FLOAT_EQ(gains[58], gains[56]);
  EXPECT_NE(gains[58], gains[59]);
  EXPECT_FLOAT_EQ(std::min(gains[58], gains[59]), 16.384f);
}

TEST_F(SignalSourceTest, StartsWithGainControlOnAndWritingItResetsTheGain) {
  EXPECT_EQ(source_.BufferSamples(), 8192);
  EXPECT_EQ(source_.WaveIn().BufferSamples(), 8192);
  EXPECT_EQ(source_.WaveIn().PairBuffer().size(), 8200u);
  EXPECT_EQ(source_.ChannelSelect(), TChannelSelect::chSum);
  EXPECT_TRUE(source_.AGC());
  EXPECT_EQ(source_.WaveIn().Gain(), 1.0f);

  source_.SetBufferSamples(4);
  source_.PlayFile(Write(PcmWav({.Channels = 2}, Samples16({2000, 2000, 0, 0, 0, 0, 0, 0}))), 0, 0);
  ASSERT_EQ(sink_.blocks.size(), 1u);
  EXPECT_EQ(sink_.blocks[0][0].Re, 2000 * 1.1f);  // Gain 1.0 and G = 8.192: the block rises 10 %
  EXPECT_EQ(source_.WaveIn().Gain(), 1.1f);
  // The first pass writes the value already held and must still bring the gain of 1.1 back to 1.0.
  for (bool on : {true, false}) {
    source_.SetAGC(on);
    EXPECT_EQ(source_.AGC(), on);
    EXPECT_EQ(source_.WaveIn().Gain(), 1.0f);
  }

  // A wave input on its own starts with gain control off and gain 0, so the defaults checked above
  // come from the source that holds it.
  TSignalSourceWaveIn alone(nullptr);
  EXPECT_FALSE(alone.AGC());
  EXPECT_EQ(alone.Gain(), 0.0f);
  EXPECT_EQ(alone.PairBuffer().size(), 4418u);
}

struct PlayCase {
  const char* name;
  int32_t file_frames;
  int32_t max_samples;
  int32_t start_sample;
  int32_t blocks;
};

TEST_F(SignalSourceTest, APlayDeliversOnlyWholeBlocksBetweenRateBeginAndEnd) {
  // Whole blocks alone are delivered: 99225 frames fill 12 blocks of 8192 and leave 921. The limit
  // does not cut a block short: in the longer file 12 blocks reach only 98304 of the 99225 frames
  // asked for, so a thirteenth is sent. A limit of 0 means none, and the 98225 frames after start
  // frame 1000 fill 11 blocks.
  const std::vector<PlayCase> cases = {
      {"nine seconds: the last 921 frames go nowhere", 99225, 99225, 0, 12},
      {"nine seconds of a longer file", 120000, 99225, 0, 13},
      {"from a start frame to the end", 99225, 0, 1000, 11},
      {"start past the end", 40000, 0, 50000, 0},
  };
  source_.SetAGC(false);
  source_.SetChannelSelect(TChannelSelect::chMonoToBoth);
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.journal.clear();
    sink_.blocks.clear();
    source_.PlayFile(Write(PcmWav({.Channels = 1, .SampleRate = 11025}, Samples16(Ramp(c.file_frames)))),
                     c.max_samples, c.start_sample);
    // Rate, begin and end arrive even when the start lies past the end and no block does.
    Journal expected = {"rate 11025", "begin"};
    expected.insert(expected.end(), static_cast<size_t>(c.blocks), "block 8192");
    expected.push_back("end");
    EXPECT_EQ(sink_.journal, expected);
    for (size_t k = 0; k < sink_.blocks.size(); ++k) {
      for (size_t i = 0; i < 8192; ++i) {
        const auto frame = static_cast<float>((c.start_sample + k * 8192 + i) % 32768);
        ASSERT_EQ(sink_.blocks[k][i].Re, frame) << "block " << k << " pair " << i;
        ASSERT_EQ(sink_.blocks[k][i].Im, frame) << "block " << k << " pair " << i;
      }
    }
    EXPECT_EQ(sink_.SampleRate(), 11025);
  }
}

TEST_F(SignalSourceTest, StereoPairsCarryTheSixteenBitValuesWithGainControlOff) {
  const std::vector<int16_t> frames = {100, -200, -32768, 32767, 7, 8, 0, -1};
  const std::string path = Write(PcmWav({.Channels = 2, .SampleRate = 8000}, Samples16(frames)));
  source_.SetAGC(false);
  source_.SetBufferSamples(4);
  struct Case {
    TChannelSelect select;
    std::vector<std::pair<float, float>> pairs;
  };
  const std::vector<Case> cases = {
      {TChannelSelect::chCplx, {{100, -200}, {-32768, 32767}, {7, 8}, {0, -1}}},
      {TChannelSelect::chMonoToBoth, {{100, 100}, {-32768, -32768}, {7, 7}, {0, 0}}},
      {TChannelSelect::chSum, {{-50, 0}, {0, 0}, {7, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.select));
    sink_.blocks.clear();
    source_.SetChannelSelect(c.select);
    source_.PlayFile(path, 0, 0);
    ASSERT_EQ(sink_.blocks.size(), 1u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(sink_.blocks[0][i].Re, c.pairs[i].first);
      EXPECT_EQ(sink_.blocks[0][i].Im, c.pairs[i].second);
    }
  }
}

TEST_F(SignalSourceTest, ChangingBufferSamplesChangesTheBlockLength) {
  const std::string path = Write(PcmWav({.Channels = 1}, Samples16(Ramp(20))));
  // The repeated 8 checks that writing the length already held does no harm; 20 frames give two
  // blocks of 8, then four of 5.
  for (int32_t count : {8, 8, 5}) {
    sink_.journal.clear();
    source_.SetBufferSamples(count);
    EXPECT_EQ(source_.BufferSamples(), count);
    EXPECT_EQ(source_.WaveIn().PairBuffer().size(), static_cast<size_t>(count) + 8);
    source_.PlayFile(path, 0, 0);
    Journal expected = {"rate 11025", "begin"};
    expected.insert(expected.end(), static_cast<size_t>(20 / count), "block " + std::to_string(count));
    expected.push_back("end");
    EXPECT_EQ(sink_.journal, expected);
  }
  EXPECT_THROW(source_.SetBufferSamples(0), std::invalid_argument);
}

TEST_F(SignalSourceTest, ABlockTheSourceSentItselfGoesNowhere) {
  TSamplePair block[3] = {{1, 2}, {3, 4}, {5, 6}};
  // A block whose sender is the source itself is dropped, so a link back to the source cannot send
  // it round again.
  source_.DataIn(&source_, block, 3);
  EXPECT_TRUE(sink_.journal.empty());
  source_.DataIn(nullptr, block, 3);
  EXPECT_EQ(sink_.journal, (Journal{"block 3"}));
  EXPECT_EQ(sink_.senders, (std::vector<TSignalProcessor*>{&source_}));
}

TEST_F(SignalSourceTest, FailuresAsTheChainSeesThem) {
  // Cannot be opened: raised before the chain is touched.
  EXPECT_THROW(source_.PlayFile((dir_ / "missing.wav").string(), 0, 0), EWaveInError);
  EXPECT_TRUE(sink_.journal.empty());

  // Not PCM: the user is told, the chain gets nothing.
  const std::string floats = Write(PcmWav({.FormatTag = 3, .BitsPerSample = 32}, std::string(64, '\0')));
  // Returns normally: this failure goes to the message callback, with the path as caption, instead
  // of an exception.
  source_.PlayFile(floats, 0, 0);
  EXPECT_TRUE(sink_.journal.empty());
  EXPECT_EQ(messages_, (std::vector<std::string>{"File is not a PCM file | " + floats}));

  // No data chunk: only the rate.
  source_.PlayFile(Write(test::Riff(test::Chunk("fmt ", test::FmtRecord({.SampleRate = 9600})))), 0, 0);
  EXPECT_EQ(sink_.journal, (Journal{"rate 9600"}));

  // A stage that fails stops the play: no EndStream.
  sink_.journal.clear();
  struct Failing : TSignalProcessor {
    void ProcessBlock(TSamplePair*, int32_t) override { throw std::runtime_error("stage failed"); }
  } failing;
  // The failing stage keeps the base versions of SetSampleRate and BeginStream, so those calls
  // still reach the sink behind it.
  failing.SetDataSink(&sink_);
  source_.SetDataSink(&failing);
  source_.SetBufferSamples(4);
  EXPECT_THROW(source_.PlayFile(Write(PcmWav({}, Samples16(Ramp(16)))), 0, 0), std::runtime_error);
  EXPECT_EQ(sink_.journal, (Journal{"rate 11025", "begin"}));
}

TEST_F(SignalSourceTest, CaptureFeedsTheChainAtTheCaptureRate) {
  const test::CaptureTestDevice device(test::CaptureTestDevice::Ramp(1000));
  // A file first, so that the chain holds another rate when capture begins.
  source_.PlayFile(Write(PcmWav({.Channels = 1}, Samples16(Ramp(16)))), 0, 0);
  source_.SetAGC(false);
  source_.SetChannelSelect(TChannelSelect::chCplx);
  source_.SetBufferSamples(64);
  Journal events;
  source_.SetOnOpen([&](TWaveIn* sender) {
    EXPECT_EQ(sender, &source_.WaveIn());
    events.push_back("open");
  });
  source_.SetOnClose([&](TWaveIn* sender) {
    EXPECT_EQ(sender, &source_.WaveIn());
    events.push_back("close");
  });
  sink_.journal.clear();

  EXPECT_FALSE(source_.Enabled());
  source_.SetEnabled(true);
  EXPECT_TRUE(source_.Enabled());
  // Pumping the dispatcher lets the captured blocks arrive; three of them cover frames 0 to 191 of
  // the device's ramp.
  ASSERT_TRUE(test::Pump(source_.WaveIn().Dispatcher(), [&] { return sink_.blocks.size() >= 3; }));
  ASSERT_GE(sink_.journal.size(), 4u);
  EXPECT_EQ(sink_.journal[0], "rate 44100");
  // The rest of the journal must be blocks: capture sends no begin to the chain, unlike a file
  // play.
  EXPECT_EQ(std::count(sink_.journal.begin() + 1, sink_.journal.end(), "block 64"),
            static_cast<std::ptrdiff_t>(sink_.journal.size() - 1));
  for (size_t k = 0; k < 3; ++k) {
    for (size_t i = 0; i < 64; ++i) {
      const auto frame = static_cast<float>(k * 64 + i);
      ASSERT_EQ(sink_.blocks[k][i].Re, frame) << "block " << k << " pair " << i;
      // The test device's right channel is the negated left one, and chCplx puts right into Im.
      ASSERT_EQ(sink_.blocks[k][i].Im, -frame) << "block " << k << " pair " << i;
    }
  }

  source_.SetEnabled(false);
  EXPECT_FALSE(source_.Enabled());
  EXPECT_EQ(events, (Journal{"open", "close"}));
  EXPECT_EQ(source_.WaveIn().State(), TWaveInState::wsClosed);
}

TEST_F(SignalSourceTest, AFailingStageLosesItsBlockButCaptureGoesOn) {
  const test::CaptureTestDevice device(test::CaptureTestDevice::Ramp(1000));
  struct Failing : TSignalProcessor {
    int blocks = 0;
    void ProcessBlock(TSamplePair*, int32_t) override {
      ++blocks;
      throw std::runtime_error("stage failed");
    }
  } failing;
  source_.SetDataSink(&failing);
  source_.SetBufferSamples(64);
  std::vector<std::string> errors;
  source_.WaveIn().Dispatcher().SetErrorReport(
      [&](const std::string& message) { errors.push_back(message); });
  source_.SetEnabled(true);
  // Both capture buffers went back to the card before the stage threw, so more than two come.
  ASSERT_TRUE(test::Pump(source_.WaveIn().Dispatcher(), [&] { return failing.blocks > 4; }));
  // The exception does not leave Pump; its text reaches the error report and later blocks still
  // arrive.
  EXPECT_EQ(errors[0], "stage failed");
}

}  // namespace
}  // namespace pellmark::dsp
