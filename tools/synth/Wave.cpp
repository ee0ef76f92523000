/*
 * Turns a mono float recording into the bytes of a WAV file and writes them to disk. EncodeWave
 * checks the format, lays down a 44-byte header and then the samples, building the whole file in
 * memory. WriteWave encodes before it opens the file, so a refused recording leaves an existing
 * file untouched.
 */
#include "synth/Wave.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

namespace pellmark::synth {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xff));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// The array type accepts just four letters and the closing zero, which is not copied.
void PutTag(std::vector<uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::vector<uint8_t> EncodeWave(const TRecording& recording) {
  const int channels = recording.Channels, bits = recording.Bits;
  if (channels != 1 && channels != 2) {
    throw std::invalid_argument("WAV channels must be 1 or 2, not " + std::to_string(channels));
  }
  if (bits != 8 && bits != 16)
    throw std::invalid_argument("WAV bits must be 8 or 16, not " + std::to_string(bits));
  if (recording.SampleRate < 1) throw std::invalid_argument("WAV sample rate must be positive");
  const uint32_t block_align = static_cast<uint32_t>(channels * bits / 8);
  const uint64_t data_bytes = static_cast<uint64_t>(recording.Samples.size()) * block_align;
  // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of format chunk, 8 of data header,
  // then the samples. That makes 36 + data_bytes.
  if (data_bytes + 36 > std::numeric_limits<uint32_t>::max()) {
    throw std::invalid_argument("recording too long for a WAV file");
  }

  std::vector<uint8_t> out;
  out.reserve(44 + data_bytes);
  PutTag(out, "RIFF");
  Put32(out, static_cast<uint32_t>(36 + data_bytes));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, static_cast<uint32_t>(channels));
  Put32(out, static_cast<uint32_t>(recording.SampleRate));
  Put32(out, static_cast<uint32_t>(recording.SampleRate) * block_align);
  Put16(out, block_align);
  Put16(out, static_cast<uint32_t>(bits));
  PutTag(out, "data");
  Put32(out, static_cast<uint32_t>(data_bytes));

  for (const float x : recording.Samples) {
    const double v = std::clamp(static_cast<double>(x), -1.0, 1.0);
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) {
        // Unsigned with silence at 128: -1 gives 1 and +1 gives 255.
        out.push_back(static_cast<uint8_t>(128 + std::lround(v * 127.0)));
      } else {
        // Scaling by 32767 keeps both ends symmetric, so -32768 is not produced.
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0))));
      }
    }
  }
  return out;
}

void WriteWave(const std::filesystem::path& path, const TRecording& recording) {
  const std::vector<uint8_t> bytes = EncodeWave(recording);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file)
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails this late still reaches the check below.
  if (file) file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace pellmark::synth
