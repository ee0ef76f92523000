/*
 * Carries sample blocks from wave input through a chain of stages. The wave-in adaptor turns
 * recorded 16-bit frames into float pairs, optionally levels them and hands them to its owning
 * source. DataIn then lets each stage rework the block in place before passing the same memory to
 * its sink. Sample rate and stream start and end travel down the chain the same way, while the
 * average stage only reads what passes through.
 */
#include "dsp/SignalProcessing.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "dsp/VectorOps.hpp"

namespace pellmark::dsp {

// Stores first and then calls the sink's virtual method, so the rate runs down the chain until a
// stage has no sink.
void TSignalProcessor::SetSampleRate(int32_t rate) {
  sample_rate_ = rate;
  if (TSignalProcessor* sink = Downstream()) sink->SetSampleRate(rate);
}

// Block length is not forwarded, unlike the rate; a stage that needs buffers overrides this or
// sizes them in ProcessBlock.
void TSignalProcessor::SetBufferSamples(int32_t) {}

void TSignalProcessor::ProcessBlock(TSamplePair*, int32_t) {}

void TSignalProcessor::BeginStream() {
  if (TSignalProcessor* sink = Downstream()) sink->BeginStream();
}

void TSignalProcessor::EndStream() {
  if (TSignalProcessor* sink = Downstream()) sink->EndStream();
}

// The sink receives the same pointer after ProcessBlock has run, so it sees this stage's output.
// If ProcessBlock throws, nothing further down gets the block.
void TSignalProcessor::DataIn(TSignalProcessor*, TSamplePair* data, int32_t count) {
  ProcessBlock(data, count);
  if (TSignalProcessor* sink = Downstream()) sink->DataIn(this, data, count);
}

// ---------------------------------------------------------------------------------------
// Source

namespace {

// Reads frame i's two channels; the block is raw file bytes, so no typed pointer is formed.
inline void LoadFrame(const uint8_t* frames, int32_t i, int32_t& l, int32_t& r) {
  // A frame is two 16-bit words, 4 bytes. Widening them to 32 bits lets SelectChannels add or
  // subtract full-scale values without overflow.
  int16_t lr[2];
  std::memcpy(lr, frames + 4 * static_cast<size_t>(i), sizeof lr);
  l = lr[0];
  r = lr[1];
}

// The words go into the pair's storage as integers; IntToFloat converts them in place.
template <typename Select>
void SelectInto(const uint8_t* frames, int32_t count, TSamplePair* target, Select select) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t l, r;
    LoadFrame(frames, i, l, r);
    int32_t words[2];
    select(l, r, words[0], words[1]);
    std::memcpy(&target[i], words, sizeof words);
  }
}

float* Values(TSamplePair* block) { return reinterpret_cast<float*>(block); }

constexpr float kAgcTarget = 16384.0f;
constexpr float kAgcPeakFloor = 1000.0f;
constexpr float kAgcRise = 1.1f;

}  // namespace

void SelectChannels(TChannelSelect select, const void* frames, int32_t count, TSamplePair* target) {
  const auto* bytes = static_cast<const uint8_t*>(frames);
  switch (select) {
    case TChannelSelect::chSum:
      SelectInto(bytes, count, target, [](int32_t l, int32_t r, int32_t& re, int32_t& im) {
        // Halving keeps the result within 16-bit range and rounds towards zero: 100 and -301 give
        // -100.
        re = (l + r) / 2;
        im = 0;
      });
      break;
    case TChannelSelect::chDiff:
      SelectInto(bytes, count, target, [](int32_t l, int32_t r, int32_t& re, int32_t& im) {
        re = (r - l) / 2;
        im = 0;
      });
      break;
    case TChannelSelect::chLeft:
      SelectInto(bytes, count, target, [](int32_t l, int32_t, int32_t& re, int32_t& im) {
        re = l;
        im = 0;
      });
      break;
    case TChannelSelect::chRight:
      SelectInto(bytes, count, target, [](int32_t, int32_t r, int32_t& re, int32_t& im) {
        re = r;
        im = 0;
      });
      break;
    case TChannelSelect::chCplx:
      SelectInto(bytes, count, target, [](int32_t l, int32_t r, int32_t& re, int32_t& im) {
        re = l;
        im = r;
      });
      break;
    case TChannelSelect::chMonoToBoth:
      SelectInto(bytes, count, target, [](int32_t l, int32_t, int32_t& re, int32_t& im) {
        re = l;
        im = l;
      });
      break;
  }
  // One conversion serves every selection, covering Re and Im, hence twice the count. The guard
  // also keeps a negative count from turning into a huge size.
  if (count > 0) IntToFloat(target, 2 * static_cast<size_t>(count));
}

// Returns the gain to be passed in with the next block. It falls at once but rises by a tenth per
// block: from 1.0, a peak of 32768 gives 0.5 immediately, while a peak of 8192 asks for 2.0 and
// gets 1.1. The starting gain must be positive, since 0 could never grow.
float ApplyAgc(float gain, TSamplePair* block, int32_t count) {
  if (count <= 0) return gain;
  float* values = Values(block);
  const size_t n = 2 * static_cast<size_t>(count);
  // Negating the minimum gives the largest magnitude of either sign, taken over Re and Im together
  // so both get the same gain.
  float peak = std::max(-MinValue(values, n), MaxValue(values, n));
  // The floor avoids a division by zero on silence and limits g to 16.384, so quiet noise is not
  // raised without bound.
  if (peak < kAgcPeakFloor) peak = kAgcPeakFloor;
  const float g = kAgcTarget / peak;
  // The rise is not capped at g, so the gain can pass it by up to a tenth; a later block with a
  // smaller g pulls it down again.
  gain = g >= gain ? gain * kAgcRise : g;
  Scale(gain, values, n);
  return gain;
}

TSignalSourceWaveIn::TSignalSourceWaveIn(TSignalProcessor* owner, TMessageHandler message_handler)
    : TWaveIn(std::move(message_handler)),
      owner_(owner),
      // The base constructor cannot reach our SetBufferSamples, so size the pairs here.
      pair_buffer_(static_cast<size_t>(BufferSamples()) + 8) {}

TSignalSourceWaveIn::~TSignalSourceWaveIn() = default;

void TSignalSourceWaveIn::SetBufferSamples(int32_t count) {
  TWaveIn::SetBufferSamples(count);
  // Swapping with a fresh vector releases the old storage and leaves zeroed pairs, with the same 8
  // spare ones as in the constructor.
  std::vector<TSamplePair>(static_cast<size_t>(count) + 8).swap(pair_buffer_);
}

void TSignalSourceWaveIn::DoFormat() {
  if (owner_) owner_->SetSampleRate(SampleRate());
}

void TSignalSourceWaveIn::DoOpen() {
  // The owner and its chain learn the rate before the base handles the opening.
  if (owner_) owner_->SetSampleRate(SampleRate());
  TWaveIn::DoOpen();
}

void TSignalSourceWaveIn::DoFileStart() {
  if (owner_) owner_->BeginStream();
}

void TSignalSourceWaveIn::DoFileEnd() {
  if (owner_) owner_->EndStream();
}

void TSignalSourceWaveIn::DoData() {
  if (State() != TWaveInState::wsRunning || !current_header_) return;
  const uint32_t frames = current_header_->BytesRecorded / CaptureFormat().BlockAlign;
  // Only a completely filled buffer is converted and passed on. A shorter one is skipped, yet it
  // is still returned to the device and counted.
  if (frames == static_cast<uint32_t>(BufferSamples()) && owner_) {
    const auto count = static_cast<int32_t>(frames);
    SelectChannels(channel_select_, current_header_->Data, count, pair_buffer_.data());
  }
  // The frames are out of the capture buffer, so it can go back to the card now: a stage that
  // throws below then costs this block only, not the buffer.
  if (DeviceOpen()) AddBuffer(*current_header_);
  if (frames == static_cast<uint32_t>(BufferSamples()) && owner_) {
    const auto count = static_cast<int32_t>(frames);
    if (agc_) gain_ = ApplyAgc(gain_, pair_buffer_.data(), count);
    // The adaptor is not a stage of the chain, so the block arrives without a sender: the
    // source then never mistakes it for one it sent itself.
    owner_->DataIn(nullptr, pair_buffer_.data(), count);
  }
  // Counts in unsigned arithmetic because signed overflow is undefined.
  buffer_number_ = static_cast<int32_t>(static_cast<uint32_t>(buffer_number_) + 1u);
}

TSignalSource::TSignalSource(TMessageHandler message_handler)
    : wave_in_(std::make_unique<TSignalSourceWaveIn>(this, std::move(message_handler))) {
  wave_in_->SetAutoStart(true);
  // Named with its class because virtual calls in a constructor do not reach a derived override.
  // wave_in_ must already exist here.
  TSignalSource::SetBufferSamples(8192);
  SetAGC(true);
}

TSignalSource::~TSignalSource() = default;

void TSignalSource::PlayFile(const std::string& file_name, int32_t max_samples, int32_t start_sample) {
  wave_in_->PlayFile(file_name, max_samples, start_sample);
}

void TSignalSource::SetBufferSamples(int32_t count) {
  wave_in_->SetBufferSamples(count);
  // Reads the length back, so the source reports what the wave input actually holds.
  buffer_samples_ = wave_in_->BufferSamples();
}

void TSignalSource::DataIn(TSignalProcessor* sender, TSamplePair* data, int32_t count) {
  // Stops a source linked to itself from sending its block round forever. Blocks from the adaptor
  // carry a null sender and pass.
  if (sender == this) return;
  TSignalProcessor::DataIn(sender, data, count);
}

// ---------------------------------------------------------------------------------------
// Average

void TSignalAverage::Reset() {
  ZeroReal(mean_re_.data(), mean_re_.size());
  ZeroReal(mean_im_.data(), mean_im_.size());
  position_ = 0;
  pass_count_ = 0;
}

void TSignalAverage::SetLength(int32_t length) {
  if (length < 0) {
    throw std::invalid_argument("signal average: Length must not be negative, not " + std::to_string(length));
  }
  // Both vectors start at zero, and the new length discards the averages gathered so far. A length
  // of 0 is accepted here, but ProcessBlock throws until a positive one is set.
  std::vector<float>(static_cast<size_t>(length)).swap(mean_re_);
  std::vector<float>(static_cast<size_t>(length)).swap(mean_im_);
  length_ = length;
  Reset();
}

// Averages samples that lie length_ apart, one running mean per position. With length 3 and inputs
// 1 to 6, slot 0 holds 1 after the first pass and (1 * 1 + 4) / 2 = 2.5 after the second.
void TSignalAverage::ProcessBlock(TSamplePair* data, int32_t count) {
  if (length_ <= 0) throw std::logic_error("signal average: SetLength must give a positive length first");
  float* re = mean_re_.data();
  float* im = mean_im_.data();
  int32_t position = position_;
  int32_t passes = pass_count_;
  for (int32_t i = 0; i < count; ++i) {
    // A pass is counted as it begins, so k is at least 1 and the division is defined. Position and
    // pass count persist between calls, so blocks need not match length_.
    if (position == 0) ++passes;
    const long double k = passes;
    re[position] = static_cast<float>(((k - 1) * re[position] + data[i].Re) / k);
    im[position] = static_cast<float>(((k - 1) * im[position] + data[i].Im) / k);
    if (++position == length_) position = 0;
  }
  position_ = position;
  pass_count_ = passes;
}

}  // namespace pellmark::dsp
