/*
 * Pins down how processing stages pass the rate, stream notices and blocks along a chain of sinks.
 * Recording stages write their calls into one shared journal, so its order shows that a stage
 * finishes its own work on a block before the next one receives it. Blocks are altered in place,
 * so the caller's array ends up with the changes of the whole chain. Further tests cover a stage
 * linked to itself, late links, plain base stages and repeated plays.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/SignalProcessing.hpp"

namespace pellmark::dsp {
namespace {

// A stage that records every call it receives, in one shared journal, and adds its number
// to each Re so the order of processing shows in the data.
class Recorder : public TSignalProcessor {
 public:
  // The journal is held by reference, so it must outlive the recorder; the tests declare it first.
  Recorder(std::string name, std::vector<std::string>& journal, float add = 0)
      : name_(std::move(name)), journal_(journal), add_(add) {}
  void SetSampleRate(int32_t rate) override {
    journal_.push_back(name_ + ".rate" + std::to_string(rate));
    TSignalProcessor::SetSampleRate(rate);
  }
  void ProcessBlock(TSamplePair* data, int32_t count) override {
    journal_.push_back(name_ + ".block" + std::to_string(count));
    for (int32_t i = 0; i < count; ++i) data[i].Re += add_;
    // Only a length that differs from the last one seen counts as a resize, so equal blocks in a
    // row journal it once.
    if (count != allocated_samples_) {
      journal_.push_back(name_ + ".resize");
      allocated_samples_ = count;
    }
  }
  void BeginStream() override {
    journal_.push_back(name_ + ".begin");
    TSignalProcessor::BeginStream();
  }
  void EndStream() override {
    journal_.push_back(name_ + ".end");
    TSignalProcessor::EndStream();
  }
  void DataIn(TSignalProcessor* sender, TSamplePair* data, int32_t count) override {
    // Noted before the base takes over, which runs ProcessBlock and then hands the block on with
    // itself as sender.
    senders_.push_back(sender);
    TSignalProcessor::DataIn(sender, data, count);
  }
  std::vector<TSignalProcessor*> senders_;

 private:
  std::string name_;
  std::vector<std::string>& journal_;
  float add_;
};

using Journal = std::vector<std::string>;

TEST(SignalChain, BlocksRateAndStreamTravelDepthFirstInChainOrder) {
  Journal j;
  Recorder a("a", j, 1), b("b", j, 10), c("c", j, 100);
  a.SetDataSink(&b);
  b.SetDataSink(&c);
  a.SetSampleRate(11025);
  a.BeginStream();
  TSamplePair block[2] = {{0, 5}, {1, 6}};
  a.DataIn(nullptr, block, 2);
  a.EndStream();
  EXPECT_EQ(j,
            (Journal{"a.rate11025", "b.rate11025", "c.rate11025", "a.begin", "b.begin", "c.begin", "a.block2",
                     "a.resize", "b.block2", "b.resize", "c.block2", "c.resize", "a.end", "b.end", "c.end"}));
  // 0 + 1 + 10 + 100: the three stages worked on the same memory.
  EXPECT_FLOAT_EQ(block[0].Re, 111);
  EXPECT_FLOAT_EQ(block[1].Re, 112);
  EXPECT_FLOAT_EQ(block[1].Im, 6);  // the base stages leave Im alone
  EXPECT_EQ(b.senders_, std::vector<TSignalProcessor*>{&a});
  EXPECT_EQ(c.senders_, std::vector<TSignalProcessor*>{&b});
  EXPECT_EQ(c.SampleRate(), 11025);
}

TEST(SignalChain, SelfLinkedStageProcessesOnceAndForwardsNothing) {
  Journal j;
  Recorder a("a", j, 1);
  // A sink equal to the stage itself acts as the end of the chain; following it would call the
  // same methods without end.
  a.SetDataSink(&a);
  TSamplePair block[1] = {{0, 0}};
  a.SetSampleRate(8000);
  a.BeginStream();
  a.DataIn(nullptr, block, 1);
  a.EndStream();
  EXPECT_EQ(j, (Journal{"a.rate8000", "a.begin", "a.block1", "a.resize", "a.end"}));
  EXPECT_FLOAT_EQ(block[0].Re, 1);
}

TEST(SignalChain, RateReachesTheWholeChainOnEveryCallButNotALateLinkedStage) {
  Journal j;
  Recorder a("a", j), b("b", j), late("late", j);
  a.SetDataSink(&b);
  a.SetSampleRate(11025);
  b.SetDataSink(&late);  // linked after the rate passed: keeps its own (0)
  EXPECT_EQ(late.SampleRate(), 0);
  // Drops the first pass, so the comparison below sees the second call alone.
  j.clear();
  a.SetSampleRate(11025);  // unchanged rate still propagates
  EXPECT_EQ(j, (Journal{"a.rate11025", "b.rate11025", "late.rate11025"}));
  EXPECT_EQ(late.SampleRate(), 11025);
}

TEST(SignalChain, BaseStagesLeaveValuesAndSizesUnchanged) {
  TSignalProcessor head, tail;
  head.SetDataSink(&tail);
  std::vector<TSamplePair> block = {{1.5f, -2}, {32767, -32768}};
  const auto before = block;
  head.SetSampleRate(44100);
  head.DataIn(nullptr, block.data(), 2);
  for (size_t i = 0; i < block.size(); ++i) {
    EXPECT_EQ(block[i].Re, before[i].Re);
    EXPECT_EQ(block[i].Im, before[i].Im);
  }
  // The base stage leaves the stored length alone; keeping it is up to the derived stage.
  EXPECT_EQ(head.AllocatedSamples(), 0);
  EXPECT_EQ(tail.SampleRate(), 44100);
}

TEST(SignalChain, EachPlayNotifiesTheStreamOnceAndANewLengthResizes) {
  Journal j;
  Recorder a("a", j), b("b", j);
  a.SetDataSink(&b);
  std::vector<TSamplePair> big(4), small(3);
  for (int play = 0; play < 2; ++play) {
    a.BeginStream();
    a.DataIn(nullptr, big.data(), 4);
    a.DataIn(nullptr, big.data(), 4);
    a.EndStream();
  }
  // A block outside BeginStream and EndStream is still processed; its length of 3 after 4 causes
  // the second resize.
  a.DataIn(nullptr, small.data(), 3);
  int begins = 0, ends = 0, resizes = 0;
  for (const auto& e : j) {
    begins += e == "b.begin";
    ends += e == "b.end";
    resizes += e == "b.resize";
  }
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(resizes, 2);  // once for the first block, once when the length changed
}

}  // namespace
}  // namespace pellmark::dsp
