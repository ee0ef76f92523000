#pragma once
// The stage every signal-processing block derives from, and the calling contract of a chain.
//
// Stages are linked head to tail through DataSink (a non-owning pointer). The head pushes a
// block with DataIn; each stage runs ProcessBlock over it in place and hands the same memory
// on to its sink, depth first and synchronously, so when the head's DataIn returns the whole
// chain has seen the block. SetSampleRate, BeginStream and EndStream travel down the chain
// the same way, on every call. A stage whose sink is itself is treated as a stage without a
// sink: the block is processed once and nothing recurses. Longer loops are the builder's
// fault and are not detected.
//
// Working buffers are sized lazily: a stage whose ProcessBlock sees a Count different from
// AllocatedSamples resizes its buffers first. Nothing sends SetBufferSamples down a chain.
#include <cstdint>

#include "dsp/SamplePair.hpp"

namespace pellmark::dsp {

class TSignalProcessor {
 public:
  TSignalProcessor() = default;
  virtual ~TSignalProcessor() = default;
  TSignalProcessor(const TSignalProcessor&) = delete;
  TSignalProcessor& operator=(const TSignalProcessor&) = delete;

  TSignalProcessor* DataSink() const { return DataSink_; }
  // Stores the link and nothing else: the new sink does not learn the current rate.
  void SetDataSink(TSignalProcessor* sink) { DataSink_ = sink; }

  int32_t SampleRate() const { return SampleRate_; }
  int32_t AllocatedSamples() const { return AllocatedSamples_; }

  // Stores the rate, then passes it on down the chain. Overrides call this first and then
  // recompute their own design, so stages below always learn a new rate before those above.
  virtual void SetSampleRate(int32_t rate);
  virtual void SetBufferSamples(int32_t count);
  virtual void ProcessBlock(TSamplePair* data, int32_t count);
  virtual void BeginStream();
  virtual void EndStream();
  // Runs ProcessBlock, then forwards the block with this stage as the sender. Sender is not
  // used here; the source overrides this to refuse blocks it sent itself.
  virtual void DataIn(TSignalProcessor* sender, TSamplePair* data, int32_t count);

 protected:
  // The sink to forward to, or null at the end of the chain or on a self-link.
  TSignalProcessor* Downstream() const { return DataSink_ != this ? DataSink_ : nullptr; }

  TSignalProcessor* DataSink_ = nullptr;
  int32_t SampleRate_ = 0;
  int32_t AllocatedSamples_ = 0;
};

}  // namespace pellmark::dsp
