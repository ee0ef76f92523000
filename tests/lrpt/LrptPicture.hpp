#pragma once
// Test pictures for the whole LRPT road: channels of smooth shading with sharp edges, each
// channel its own, sent scan by scan through the transmitter into complex samples.
#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lrpt/LrptTransmitter.hpp"

namespace pellmark::lrpt::test {

// Row-major, 1568 wide, scans * 8 rows.
inline std::vector<uint8_t> TestChannel(int channel, int scans) {
  const int height = scans * kRowsPerLine;
  std::vector<uint8_t> pixels(static_cast<size_t>(height) * kPixelsPerLine);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < kPixelsPerLine; ++x) {
      // A triangle wave along the line, of a period of its own in each channel.
      const int t = (x * (channel + 1) / 8) % 256;
      int v = 30 + std::abs(t - 128) + y;
      // A bright bar whose place moves with the channel, so channels cannot be mistaken.
      if (x / 100 == 2 * channel + 1) v = 230;
      pixels[static_cast<size_t>(y) * kPixelsPerLine + x] = static_cast<uint8_t>(std::min(v, 250));
    }
  }
  return pixels;
}

// The channels' pictures sent scan by scan; the samples made.
inline std::vector<std::complex<float>> Transmit(const std::vector<int>& channel_numbers,
                                                 const std::vector<std::vector<uint8_t>>& pictures, int scans,
                                                 const TTransmitterConfig& config) {
  std::vector<std::complex<float>> samples;
  TLrptTransmitter transmitter(config, [&](std::span<const std::complex<float>> s) {
    samples.insert(samples.end(), s.begin(), s.end());
  });
  const size_t scan_bytes = static_cast<size_t>(kRowsPerLine) * kPixelsPerLine;
  for (int scan = 0; scan < scans; ++scan) {
    std::vector<TScanChannel> channels;
    for (size_t c = 0; c < channel_numbers.size(); ++c) {
      channels.push_back({channel_numbers[c], {pictures[c].data() + scan * scan_bytes, scan_bytes}});
    }
    transmitter.Scan(channels);
  }
  transmitter.Finish();
  return samples;
}

}  // namespace pellmark::lrpt::test
