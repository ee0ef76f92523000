/*
 * Strings serve as byte buffers that nest: Le16 and Le32 make the fields, FmtRecord joins them,
 * Chunk wraps a payload and Riff wraps the chunks. Sizes come from the payload unless the caller
 * declares others, and no value is checked, so a test can build a broken file on purpose.
 */
#include "support/WavWriter.hpp"

namespace pellmark::test {

std::string Le16(uint16_t value) { return {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)}; }

std::string Le32(uint32_t value) { return Le16(value & 0xffff) + Le16(value >> 16); }

std::string Samples16(const std::vector<int16_t>& samples) {
  std::string bytes;
  for (int16_t s : samples) bytes += Le16(static_cast<uint16_t>(s));
  return bytes;
}

std::string Samples8(const std::vector<uint8_t>& samples) { return {samples.begin(), samples.end()}; }

std::string FmtRecord(const WavFormat& format) {
  // Two channels of 16 bits give 4, and at 11025 frames a second a byte rate of 44100.
  const uint16_t align = format.BlockAlign.value_or(format.Channels * format.BitsPerSample / 8);
  return Le16(format.FormatTag) + Le16(format.Channels) + Le32(format.SampleRate) +
         Le32(format.SampleRate * align) + Le16(align) + Le16(format.BitsPerSample);
}

std::string Chunk(std::string_view id, std::string_view payload, std::optional<uint32_t> declared_size) {
  std::string bytes(id);
  bytes += Le32(declared_size.value_or(static_cast<uint32_t>(payload.size())));
  bytes += payload;
  // The pad is not counted in the declared size: a 3-byte payload declares 3 but fills 12 bytes
  // with its header.
  if (payload.size() % 2) bytes += '\0';
  return bytes;
}

std::string Riff(std::string_view body, std::optional<uint32_t> declared_size) {
  return "RIFF" + Le32(declared_size.value_or(static_cast<uint32_t>(body.size() + 4))) + "WAVE" +
         std::string(body);
}

std::string PcmWav(const WavFormat& format, std::string_view data) {
  return Riff(Chunk("fmt ", FmtRecord(format)) + Chunk("data", data));
}

}  // namespace pellmark::test
