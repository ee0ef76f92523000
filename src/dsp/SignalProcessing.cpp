#include "dsp/SignalProcessing.hpp"

namespace pellmark::dsp {

void TSignalProcessor::SetSampleRate(int32_t rate) {
  SampleRate_ = rate;
  if (TSignalProcessor* sink = Downstream()) sink->SetSampleRate(rate);
}

void TSignalProcessor::SetBufferSamples(int32_t) {}

void TSignalProcessor::ProcessBlock(TSamplePair*, int32_t) {}

void TSignalProcessor::BeginStream() {
  if (TSignalProcessor* sink = Downstream()) sink->BeginStream();
}

void TSignalProcessor::EndStream() {
  if (TSignalProcessor* sink = Downstream()) sink->EndStream();
}

void TSignalProcessor::DataIn(TSignalProcessor*, TSamplePair* data, int32_t count) {
  ProcessBlock(data, count);
  if (TSignalProcessor* sink = Downstream()) sink->DataIn(this, data, count);
}

}  // namespace pellmark::dsp
