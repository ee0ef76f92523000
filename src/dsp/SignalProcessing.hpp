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
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dsp/SamplePair.hpp"
#include "dsp/WaveCommon.hpp"

namespace pellmark::dsp {

class TSignalProcessor {
 public:
  TSignalProcessor() = default;
  virtual ~TSignalProcessor() = default;
  TSignalProcessor(const TSignalProcessor&) = delete;
  TSignalProcessor& operator=(const TSignalProcessor&) = delete;

  TSignalProcessor* DataSink() const { return data_sink_; }
  // Stores the link and nothing else: the new sink does not learn the current rate.
  void SetDataSink(TSignalProcessor* sink) { data_sink_ = sink; }

  int32_t SampleRate() const { return sample_rate_; }
  int32_t AllocatedSamples() const { return allocated_samples_; }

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
  TSignalProcessor* Downstream() const { return data_sink_ != this ? data_sink_ : nullptr; }

  TSignalProcessor* data_sink_ = nullptr;
  int32_t sample_rate_ = 0;
  int32_t allocated_samples_ = 0;
};

// How the two channels of a frame (L, R) become a sample pair. div 2 rounds toward zero.
enum class TChannelSelect : uint8_t {
  chSum,         // Re = (L + R) div 2, Im = 0
  chDiff,        // Re = (R - L) div 2, Im = 0
  chLeft,        // Re = L, Im = 0
  chRight,       // Re = R, Im = 0
  chCplx,        // Re = L, Im = R
  chMonoToBoth,  // Re = L, Im = L
};

// count frames of 16-bit little-endian stereo (L, R interleaved, 4 bytes a frame) into count
// pairs, by the selection. The values are formed as 32-bit integers and then converted, so
// they are exact.
void SelectChannels(TChannelSelect select, const void* frames, int32_t count, TSamplePair* target);

// One step of the automatic gain control over the 2 x count values of a block: the peak
// (floored at 1000) gives G = 16384 / peak. A louder block (G below gain) takes G at once; a
// quieter one, or one exactly as loud, raises the gain by 10 %. The block is multiplied by
// the new gain, which is returned. Single precision throughout; the gain stays below 18.03.
float ApplyAgc(float gain, TSamplePair* block, int32_t count);

// The wave input of a source: turns every full block of frames into sample pairs by the
// channel selection, applies the gain control when it is on, and pushes the pairs into its
// owner, a stage that passes them down its chain. A short block (the end of a file that is
// not a whole number of blocks) is counted in BufferNumber but goes nowhere. The rate (the
// file's, or the capture format's when the device opens) and the stream notifications go to
// the owner too. With no owner nothing is delivered. A captured block's buffer is queued on
// the device again before the chain sees the block, so a failing stage loses that block only.
class TSignalSourceWaveIn : public TWaveIn {
 public:
  explicit TSignalSourceWaveIn(TSignalProcessor* owner,
                               TMessageHandler message_handler = StderrMessageHandler);
  ~TSignalSourceWaveIn() override;

  // Replaces PairBuffer with one of count + 8 pairs, even when count is unchanged.
  void SetBufferSamples(int32_t count) override;

  TChannelSelect ChannelSelect() const { return channel_select_; }
  // Takes effect with the next block.
  void SetChannelSelect(TChannelSelect select) { channel_select_ = select; }
  bool AGC() const { return agc_; }
  // Either value resets Gain to 1.0.
  void SetAGC(bool on) {
    gain_ = 1.0f;
    agc_ = on;
  }
  float Gain() const { return gain_; }

  std::span<const TSamplePair> PairBuffer() const { return pair_buffer_; }

 protected:
  void DoFormat() override;
  void DoOpen() override;
  void DoData() override;
  void DoFileStart() override;
  void DoFileEnd() override;

 private:
  TSignalProcessor* owner_;
  std::vector<TSamplePair> pair_buffer_;
  bool agc_ = false;
  float gain_ = 0.0f;
  TChannelSelect channel_select_ = TChannelSelect::chSum;
};

// The head of a chain: plays a segment of a WAV file into DataSink. A play gives the chain
// SetSampleRate with the file's rate, BeginStream, blocks of exactly BufferSamples pairs
// (block k holds file frames start_sample + k * BufferSamples on) and EndStream. The number
// of blocks is the smaller of floor(max_samples / BufferSamples) + 1 (no limit for 0) and the
// whole blocks left in the data chunk. The gain control's state carries over from play to
// play until AGC is written.
//
// It can also capture from the sound card (Enabled): the chain then gets SetSampleRate(44100)
// when the device opens and, while it records (at once, the adaptor starts by itself), a block
// of BufferSamples pairs for every block the card fills, from inside the handling of the
// wave input's notifications (WaveIn().Dispatcher()). No BeginStream or EndStream is sent.
class TSignalSource : public TSignalProcessor {
 public:
  // AGC on, gain 1.0, chSum, 8192 pairs a block; capture disabled, to start at once when enabled.
  explicit TSignalSource(TMessageHandler message_handler = StderrMessageHandler);
  ~TSignalSource() override;

  // See TWaveIn::PlayFile for the failures: EWaveInError when the file cannot be opened,
  // nothing at all for a refused file, only the rate when there is no data chunk.
  void PlayFile(const std::string& file_name, int32_t max_samples, int32_t start_sample);

  int32_t BufferSamples() const { return buffer_samples_; }
  void SetBufferSamples(int32_t count) override;
  TChannelSelect ChannelSelect() const { return wave_in_->ChannelSelect(); }
  void SetChannelSelect(TChannelSelect select) { wave_in_->SetChannelSelect(select); }
  bool AGC() const { return wave_in_->AGC(); }
  void SetAGC(bool on) { wave_in_->SetAGC(on); }

  // The adaptor's capture switch and events; the sender the handlers get is the adaptor.
  bool Enabled() const { return wave_in_->Enabled(); }
  void SetEnabled(bool value) { wave_in_->SetEnabled(value); }
  const TWaveIn::TNotifyEvent& OnOpen() const { return wave_in_->OnOpen(); }
  void SetOnOpen(TWaveIn::TNotifyEvent handler) { wave_in_->SetOnOpen(std::move(handler)); }
  const TWaveIn::TNotifyEvent& OnClose() const { return wave_in_->OnClose(); }
  void SetOnClose(TWaveIn::TNotifyEvent handler) { wave_in_->SetOnClose(std::move(handler)); }

  TSignalSourceWaveIn& WaveIn() { return *wave_in_; }
  const TSignalSourceWaveIn& WaveIn() const { return *wave_in_; }

  // A block this source sent itself goes nowhere; any other goes on to the chain.
  void DataIn(TSignalProcessor* sender, TSamplePair* data, int32_t count) override;

 private:
  std::unique_ptr<TSignalSourceWaveIn> wave_in_;
  int32_t buffer_samples_ = 8192;
};

// Folds the stream at a period of Length samples and keeps, for each position within the
// period, the running mean of the Re values and of the Im values that fell on it. A sink:
// blocks leave unchanged. Sample s since the last Reset falls on position s mod Length; a
// pass begins at position 0, and each mean is updated in extended precision as
// ((PassCount - 1) * mean + x) / PassCount, so a position the current pass has not reached
// yet still holds the mean of the earlier passes. Means accumulate across streams until
// Reset or SetLength.
class TSignalAverage : public TSignalProcessor {
 public:
  TSignalAverage() = default;

  // Clears the means; Position and PassCount back to 0.
  void Reset();
  // Reallocates and clears, even for the current length. Throws std::invalid_argument for a
  // negative length.
  void SetLength(int32_t length);
  int32_t Length() const { return length_; }
  int32_t PassCount() const { return pass_count_; }
  int32_t Position() const { return position_; }
  std::span<const float> MeanRe() const { return mean_re_; }
  std::span<const float> MeanIm() const { return mean_im_; }

  // Throws std::logic_error while no positive length is set.
  void ProcessBlock(TSamplePair* data, int32_t count) override;

 private:
  int32_t pass_count_ = 0;
  int32_t length_ = 0;
  std::vector<float> mean_re_;
  std::vector<float> mean_im_;
  int32_t position_ = 0;
};

}  // namespace pellmark::dsp
