#pragma once
// Builds RIFF WAVE files byte by byte, so tests can write well-formed recordings and broken
// ones alike: chunks in any order, sizes that lie, odd chunks with their pad byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::test {

std::string Le16(uint16_t value);
std::string Le32(uint32_t value);

// Little-endian bytes of 16-bit samples, and of 8-bit ones.
std::string Samples16(const std::vector<int16_t>& samples);
std::string Samples8(const std::vector<uint8_t>& samples);

struct WavFormat {
  uint16_t FormatTag = 1;
  uint16_t Channels = 1;
  uint32_t SampleRate = 11025;
  uint16_t BitsPerSample = 16;
  // Computed as Channels * BitsPerSample / 8 unless given.
  std::optional<uint16_t> BlockAlign = std::nullopt;
};

// The 16-byte format record of a fmt chunk.
std::string FmtRecord(const WavFormat& format);

// id, declared size (the payload's length unless given), payload, and a pad byte when the
// payload is odd.
std::string Chunk(std::string_view id, std::string_view payload, std::optional<uint32_t> declared_size = {});

// "RIFF", declared size (4 + body unless given), "WAVE", body.
std::string Riff(std::string_view body, std::optional<uint32_t> declared_size = {});

// A plain file: fmt chunk, then the data chunk.
std::string PcmWav(const WavFormat& format, std::string_view data);

}  // namespace pellmark::test
