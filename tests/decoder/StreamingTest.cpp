// What a NOAA decode holds while it runs: the libraries it loads, and (below) how much of the
// recording it keeps at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "SynthEnvelope.hpp"
#include "decoder/AptFormat.hpp"
#include "decoder/AptSync.hpp"
#include "decoder/Crop.hpp"
#include "decoder/Decoder.hpp"
#include "decoder/EnvelopeStore.hpp"
#include "decoder/LinePicture.hpp"
#include "platform/SharedLibrary.hpp"
#include "support/ImageFiles.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TempDir.hpp"
#include "synth/Synth.hpp"
#include "synth/Wave.hpp"

namespace pellmark::decoder {
namespace {

namespace fs = std::filesystem;

TDecodeReport DecodeFile(const fs::path& input, const fs::path& output,
                         const std::vector<std::string>& tokens) {
  std::vector<std::string> warnings;
  const TDecodeSettings settings = ParseParameters(tokens, warnings);
  return Decode(TJob{input.string(), output.string(), {}}, settings, warnings);
}

// GDAL and netCDF, with the hundred libraries they pull in, cost every run some 30 MB when
// linked; a decode that draws no map and projects nothing must not load them.
TEST(DecodeLibraries, PicturesAndProductsLoadNoMapLibrary) {
  test::TempDir dir;
  synth::TSynthOptions options;
  options.Duration = 20;
  synth::WriteWave(dir / "pass.wav", synth::Synthesise(options));
  const TDecodeReport report = DecodeFile(dir / "pass.wav", dir / "pass.png", {"P:all"});
  EXPECT_GT(report.Lines, 30u);
  EXPECT_FALSE(report.Products.empty());
  EXPECT_FALSE(platform::TSharedLibrary::IsLoaded(PELLMARK_GDAL_SONAME));
  EXPECT_FALSE(platform::TSharedLibrary::IsLoaded(PELLMARK_NETCDF_SONAME));
}

TEST(DecodeLibraries, AMissingLibraryIsNamedWithTheLoadersReason) {
  try {
    platform::TSharedLibrary library("libpellmark-no-such-library.so.7");
    FAIL() << "loaded a library that is not there";
  } catch (const platform::ESharedLibraryError& e) {
    EXPECT_NE(std::string(e.what()).find("libpellmark-no-such-library.so.7"), std::string::npos) << e.what();
  }
  const platform::TSharedLibrary z("libz.so.1");
  EXPECT_NE(z.Function<const char*()>("zlibVersion"), nullptr);
  EXPECT_THROW(z.Function<void()>("pellmark_not_a_zlib_call"), platform::ESharedLibraryError);
}

// The spill hands back exactly what was put in, wherever a span falls: within a window, across
// two, at the very end, after windows were evicted; and appended in blocks of any size.
TEST(EnvelopeSpill, SpansAreTheSamplesAppended) {
  test::TempDir dir;
  std::vector<float> samples(
      3 * TEnvelopeSpill::kWindows * (TEnvelopeSpill::kPage + TEnvelopeSpill::kMaxSpan) + 123);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(0, 1);
  for (float& v : samples) v = value(random);
  const test::ScopedEnv temporary("TMPDIR", dir.Path().c_str());
  TEnvelopeSpill spill((dir / "pass.png").string());
  for (size_t at = 0, block = 1; at < samples.size(); at += block, block = block * 3 + 1)
    spill.Append(samples.data() + at, std::min(block, samples.size() - at));
  spill.Seal();
  ASSERT_EQ(spill.Size(), samples.size());
  EXPECT_TRUE(fs::is_empty(dir.Path())) << "the spill has no name";
  std::uniform_int_distribution<size_t> count(1, TEnvelopeSpill::kMaxSpan);
  for (int i = 0; i < 2000; ++i) {
    const size_t n = count(random);
    const size_t first =
        i == 0 ? samples.size() - n : std::uniform_int_distribution<size_t>(0, samples.size() - n)(random);
    const float* span = spill.Span(first, n);
    ASSERT_TRUE(std::equal(span, span + n, samples.begin() + static_cast<std::ptrdiff_t>(first)))
        << "span " << first << " + " << n;
  }
  EXPECT_LT(spill.LargestHeld(), samples.size() / 2);  // the windows, not the whole
}

// A pass's track, picture and sync strengths read through the spill are those read from the
// envelope in memory, to the bit.
TEST(EnvelopeSpill, PictureThroughTheSpillIsThePictureInMemory) {
  test::TempDir dir;
  synth::TSynthOptions options;
  options.Duration = 40;
  options.ClockPpm = 300;
  options.SnrDb = 12;
  const std::vector<float> envelope = SynthEnvelope(synth::Synthesise(options));
  TEnvelopeSpill spill((dir / "pass.png").string());
  spill.Append(envelope.data(), envelope.size());
  spill.Seal();
  const TLineTrack in_memory = FindAptLines(envelope, "pass");
  const TLineTrack spilled = FindAptLines(spill, "pass");
  ASSERT_EQ(spilled.Starts, in_memory.Starts);
  EXPECT_EQ(spilled.Lengths, in_memory.Lengths);
  EXPECT_EQ(SyncStrengths(spill, spilled), SyncStrengths(envelope, in_memory));
  const TLinePicture a(envelope, in_memory, apt::kLineWords), b(spill, spilled, apt::kLineWords);
  std::vector<float> row_a(apt::kLineWords), row_b(apt::kLineWords);
  for (size_t line = 0; line < a.Lines(); ++line) {
    a.Columns(line, 0, apt::kLineWords, row_a.data());
    b.Columns(line, 0, apt::kLineWords, row_b.data());
    ASSERT_EQ(row_a, row_b) << line;
    a.NearestSamples(line, 40, 50, row_a.data());
    b.NearestSamples(line, 40, 50, row_b.data());
    ASSERT_TRUE(std::equal(row_a.begin(), row_a.begin() + 50, row_b.begin())) << line;
  }
}

// However long the recording, a decode holds the same few windows of its envelope: a pass
// twice as long holds no more, and that is far less than the longer pass.
TEST(DecodeMemory, EnvelopeHeldDoesNotGrowWithThePass) {
  test::TempDir dir;
  for (const char* tokens : {"R1", "R0 N", "P:all"}) {
    SCOPED_TRACE(tokens);
    size_t held[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      synth::TSynthOptions options;
      options.Duration = 90.0 * (i + 1);
      const fs::path wav = dir / ("pass" + std::to_string(i) + ".wav");
      if (!fs::exists(wav)) synth::WriteWave(wav, synth::Synthesise(options));
      const fs::path png = dir / (std::string("out-") + std::to_string(i) + "-" + tokens[1] + ".png");
      const TDecodeReport report = DecodeFile(wav, png, {tokens});
      EXPECT_GE(report.Lines, 175u * (i + 1));
      EXPECT_NO_THROW(test::ReadImageFile(png));
      held[i] = report.EnvelopeHeld;
    }
    EXPECT_GT(held[0], 0u);
    EXPECT_EQ(held[1], held[0]);
    EXPECT_LT(held[1], static_cast<size_t>(180 * apt::kWordRate / 2));
  }
}

}  // namespace
}  // namespace pellmark::decoder
