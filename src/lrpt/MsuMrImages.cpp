#include "lrpt/MsuMrImages.hpp"

#include <stdexcept>
#include <vector>

#include "image/PngWriter.hpp"

namespace pellmark::lrpt {

namespace {

void CheckWritable(const TChannelAssembler& channels, int channel) {
  if (!channels.HasChannel(channel)) {
    throw std::invalid_argument("MSU-MR channel " + std::to_string(channel) + " was not received");
  }
  if (channels.Height() == 0) throw std::invalid_argument("the pass has no MSU-MR lines");
}

}  // namespace

void WriteChannelPng(const TChannelAssembler& channels, int channel, const std::string& path,
                     platform::TAtomicMode mode) {
  CheckWritable(channels, channel);
  platform::TAtomicFile file(path, mode);
  image::WritePng(file.File(), path, kPixelsPerLine, channels.Height(), image::TPngKind::Grey8,
                  [&](uint32_t y, uint8_t* row) { channels.Row(channel, y, row); });
  file.Commit();
}

std::optional<std::array<int, 3>> CompositeChannels(const TChannelAssembler& channels) {
  if (channels.HasChannel(1) && channels.HasChannel(2) && channels.HasChannel(3))
    return std::array<int, 3>{1, 2, 3};
  return std::nullopt;
}

void WriteCompositePng(const TChannelAssembler& channels, const std::array<int, 3>& rgb,
                       const std::string& path, platform::TAtomicMode mode) {
  for (int channel : rgb) CheckWritable(channels, channel);
  std::vector<uint8_t> planes(3 * static_cast<size_t>(kPixelsPerLine));
  platform::TAtomicFile file(path, mode);
  image::WritePng(file.File(), path, kPixelsPerLine, channels.Height(), image::TPngKind::Rgb8,
                  [&](uint32_t y, uint8_t* row) {
                    for (size_t c = 0; c < 3; ++c) channels.Row(rgb[c], y, &planes[c * kPixelsPerLine]);
                    for (size_t x = 0; x < kPixelsPerLine; ++x) {
                      for (size_t c = 0; c < 3; ++c) row[3 * x + c] = planes[c * kPixelsPerLine + x];
                    }
                  });
  file.Commit();
}

}  // namespace pellmark::lrpt
