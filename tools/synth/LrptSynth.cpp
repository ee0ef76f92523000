#include "synth/LrptSynth.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "lrpt/BlockCodec.hpp"
#include "lrpt/ChannelAssembler.hpp"
#include "synth/IqWave.hpp"
#include "synth/Scene.hpp"

namespace pellmark::synth {
namespace {

constexpr float kRmsLevel = 0.25f;

uint8_t Grey(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

TLrptPictures LrptPictures(const TLrptSynthOptions& options) {
  using lrpt::kPixelsPerLine;
  using lrpt::kRowsPerLine;
  const std::vector<TPicture>* picture = options.Picture;
  if (picture != nullptr && picture->size() != 1 && picture->size() != 3)
    throw std::invalid_argument("an LRPT picture is grey or red, green and blue");
  int lines = 0;
  if (picture != nullptr) {
    const TPicture& p = picture->front();
    const double rows = static_cast<double>(p.Height) * kPixelsPerLine / p.Width;
    lines = std::max(1, static_cast<int>(std::lround(rows / kRowsPerLine)));
  } else {
    if (!(std::isfinite(options.Duration) && options.Duration > 0.0 && options.Duration <= 3600.0))
      throw std::invalid_argument("duration must be above 0 and at most 3600 seconds");
    lines = std::max(1, static_cast<int>(options.Duration * 1000.0 / options.Link.scan_milliseconds));
  }
  TLrptPictures out;
  out.Rows = lines * kRowsPerLine;
  const size_t size = static_cast<size_t>(out.Rows) * kPixelsPerLine;
  for (int channel = 1; channel <= 3; ++channel) {
    const TPicture* source = nullptr;
    int scene_channel = 0;
    if (picture != nullptr) {
      source = &(*picture)[picture->size() == 3 ? static_cast<size_t>(channel - 1) : 0];
    } else {
      scene_channel = channel == 3 ? 1 : 0;
    }
    const TScene scene(options.SceneSeed, source, kPixelsPerLine, TChannelB::InfraRed);
    TLrptChannel& c = out.Channels.emplace_back();
    c.Channel = channel;
    c.Pixels.resize(size);
    for (int y = 0; y < out.Rows; ++y) {
      for (int x = 0; x < kPixelsPerLine; ++x) {
        c.Pixels[static_cast<size_t>(y) * kPixelsPerLine + static_cast<size_t>(x)] =
            Grey(scene.Pixel(x, y, scene_channel));
      }
    }
  }
  return out;
}

TLrptWritten WriteLrptRecording(const TLrptSynthOptions& options, const std::filesystem::path& path) {
  using lrpt::kPixelsPerLine;
  using lrpt::kRowsPerLine;
  const TLrptPictures pictures = LrptPictures(options);
  std::optional<TIqWaveWriter> writer;
  // The lead-in leaves the transmitter as it is made, before its noise sets the file's scale.
  std::vector<std::complex<float>> early;
  lrpt::TLrptTransmitter transmitter(options.Link, [&](std::span<const std::complex<float>> samples) {
    if (writer) {
      writer->Write(samples);
    } else {
      early.insert(early.end(), samples.begin(), samples.end());
    }
  });
  // Mean power 1 from the modulator, plus its noise.
  const double power = 1.0 + transmitter.NoiseVariance();
  writer.emplace(path, static_cast<int>(std::lround(options.Link.sample_rate)), options.Bits,
                 static_cast<float>(kRmsLevel / std::sqrt(power)));
  writer->Write(early);

  TLrptWritten written;
  const size_t scan = static_cast<size_t>(kRowsPerLine) * kPixelsPerLine;
  std::vector<lrpt::TScanChannel> channels;
  for (int line = 0; line < pictures.Rows / kRowsPerLine; ++line) {
    channels.clear();
    for (const TLrptChannel& c : pictures.Channels) {
      channels.push_back({c.Channel, std::span<const uint8_t>(c.Pixels).subspan(line * scan, scan)});
    }
    transmitter.Scan(channels);
    ++written.Lines;
  }
  transmitter.Finish();
  writer->Commit();
  written.Units = transmitter.UnitsSent();
  written.Frames = writer->Frames();
  written.Clipped = writer->Clipped();
  return written;
}

}  // namespace pellmark::synth
