#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "decoder/DecodeError.hpp"
#include "decoder/WavReader.hpp"
#include "support/TempDir.hpp"
#include "support/WavWriter.hpp"

namespace pellmark::decoder {
namespace {

using test::Chunk;
using test::FmtRecord;
using test::PcmWav;
using test::Riff;
using test::WavFormat;

// The kernel hands out the lowest free number: it climbs when descriptors leak.
int LowestFreeDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  return fd;
}

std::vector<float> ReadAll(const std::string& path, TWavInfo* info = nullptr) {
  TWavReader reader(path);
  if (info) *info = reader.Info();
  std::vector<float> all;
  float block[3];  // a small block so reads split frames across calls
  while (const size_t n = reader.Read(block, 3)) all.insert(all.end(), block, block + n);
  return all;
}

TEST(WavReader, ReadsEightAndSixteenBitMonoAndStereoAsMonoSingles) {
  test::TempDir dir;
  const auto mono =
      test::WriteFile(dir / "m.wav", PcmWav({}, test::Samples16({0, 16384, -32768, 32767, -1})));
  TWavInfo info;
  EXPECT_EQ(ReadAll(mono, &info), (std::vector<float>{0, 0.5f, -1, 32767 / 32768.0f, -1 / 32768.0f}));
  EXPECT_EQ(info.SampleRate, 11025u);
  EXPECT_EQ(info.Frames, 5u);

  WavFormat stereo8;
  stereo8.Channels = 2;
  stereo8.BitsPerSample = 8;
  stereo8.SampleRate = 22050;
  const auto st =
      test::WriteFile(dir / "s.wav", PcmWav(stereo8, test::Samples8({128, 128, 255, 1, 192, 192, 0, 64})));
  EXPECT_EQ(ReadAll(st, &info), (std::vector<float>{0, 0, 0.5f, -0.75f}));
  EXPECT_EQ(info.SampleRate, 22050u);

  // 8-bit samples are unsigned around 128, one byte a frame in mono.
  WavFormat mono8;
  mono8.BitsPerSample = 8;
  const auto m8 = test::WriteFile(dir / "m8.wav", PcmWav(mono8, test::Samples8({0, 128, 255, 64, 192})));
  EXPECT_EQ(ReadAll(m8, &info), (std::vector<float>{-1, 0, 127 / 128.0f, -0.5f, 0.5f}));
  EXPECT_EQ(info.Frames, 5u);

  WavFormat stereo16;
  stereo16.Channels = 2;
  const auto s16 = test::WriteFile(dir / "s16.wav",
                                   PcmWav(stereo16, test::Samples16({16384, 16384, -32768, 0, 100, -100})));
  EXPECT_EQ(ReadAll(s16, &info), (std::vector<float>{0.5f, -0.5f, 0}));
  EXPECT_EQ(info.Frames, 3u);
}

TEST(WavReader, SkipsOtherChunksAndReadsAnOpenEndedDataChunkToTheEnd) {
  test::TempDir dir;
  const std::string body = Chunk("LIST", "abc") + Chunk("fmt ", FmtRecord({})) + Chunk("fact", "1234") +
                           Chunk("data", test::Samples16({100, 200, 300}), 0xFFFFFFFFu);
  const auto path = test::WriteFile(dir / "o.wav", Riff(body));
  TWavInfo info;
  EXPECT_EQ(ReadAll(path, &info).size(), 3u);
  EXPECT_TRUE(info.OpenEnded);
}

// A file that ends inside its data gives what it holds and says it was cut, from a file or
// from a pipe (which finds out only at the end).
TEST(WavReader, ACutOffFileIsReadAsFarAsItGoesAndSaysSo) {
  test::TempDir dir;
  const std::string whole = PcmWav({}, test::Samples16(std::vector<int16_t>(11025 * 4, 16384)));
  const auto cut = test::WriteFile(dir / "cut.wav", whole.substr(0, 44 + 2 * 11025 * 3 + 1));
  TWavInfo info;
  EXPECT_EQ(ReadAll(cut, &info), std::vector<float>(11025 * 3, 0.5f));
  EXPECT_TRUE(info.Truncated);
  EXPECT_EQ(info.Frames, 11025u * 3);
  EXPECT_EQ(info.HeaderFrames, 11025u * 4);
  EXPECT_EQ(
      TWavReader(cut).TruncationNote(),
      cut.string() + ": truncated: its header says 4.0 s, the file holds 3.0 s; what is there was read");

  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { test::WriteFile(fifo, whole.substr(0, 44 + 2 * 11025 * 3)); });
  TWavReader piped(fifo);
  EXPECT_FALSE(piped.Info().Truncated);  // not known yet
  std::vector<float> block(4096);
  size_t frames = 0;
  while (const size_t n = piped.Read(block.data(), block.size())) frames += n;
  writer.join();
  EXPECT_EQ(frames, 11025u * 3);
  EXPECT_TRUE(piped.Info().Truncated);
  EXPECT_EQ(piped.TruncationNote(),
            fifo + ": truncated: its header says 4.0 s, the file holds 3.0 s; what is there was read");

  const auto whole_file = test::WriteFile(dir / "whole.wav", whole);
  EXPECT_FALSE(TWavReader(whole_file).Info().Truncated);
  EXPECT_EQ(TWavReader(whole_file).TruncationNote(), "");
}

TEST(WavReader, RefusesWhatItCannotDecodeWithTheFileAndTheFault) {
  WavFormat floats;
  floats.FormatTag = 3;
  floats.BitsPerSample = 32;
  WavFormat wide;
  wide.BitsPerSample = 24;
  WavFormat surround;
  surround.Channels = 6;
  WavFormat slow;
  slow.SampleRate = 100;
  // A block alignment that is not the frame's size: of a stereo file on mono samples, or of
  // 16-bit samples on 8-bit ones.
  WavFormat stereo_aligned_mono;
  stereo_aligned_mono.BlockAlign = 4;
  WavFormat wide_aligned_bytes;
  wide_aligned_bytes.BitsPerSample = 8;
  wide_aligned_bytes.BlockAlign = 2;
  WavFormat unaligned;
  unaligned.BlockAlign = 0;
  const std::string samples = test::Samples16({1, 2, 3, 4});
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Message;
  } cases[] = {
      {"text", "hello, this is not a recording at all", "not a WAV file"},
      {"empty", "", "not a WAV file"},
      {"float", PcmWav(floats, samples), "not PCM audio (format tag 3)"},
      {"24bit", PcmWav(wide, samples), "24-bit samples"},
      {"six", PcmWav(surround, samples), "6 channels"},
      {"slow", PcmWav(slow, samples), "sample rate of 100 Hz"},
      {"align 4 on mono", PcmWav(stereo_aligned_mono, samples), "block alignment is inconsistent"},
      {"align 2 on bytes", PcmWav(wide_aligned_bytes, samples), "block alignment is inconsistent"},
      {"align 0", PcmWav(unaligned, samples), "block alignment is inconsistent"},
      {"nofmt", Riff(Chunk("data", samples)), "data chunk comes before any fmt chunk"},
      {"header only", Riff(Chunk("fmt ", FmtRecord({}))), "truncated"},
  };
  test::TempDir dir;
  const int lowest_free = LowestFreeDescriptor();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto path = test::WriteFile(dir / c.Name, c.Bytes);
    try {
      ReadAll(path);
      ADD_FAILURE() << "accepted";
    } catch (const EDecodeError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(path.string() + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    }
  }
  EXPECT_THROW(TWavReader((dir / "missing.wav").string()), EDecodeError);
  // Every refused file was closed again.
  EXPECT_EQ(LowestFreeDescriptor(), lowest_free);
}

}  // namespace
}  // namespace pellmark::decoder
