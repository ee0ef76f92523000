// What a NOAA decode holds while it runs: the libraries it loads, and (below) how much of the
// recording it keeps at once.
#include <gtest/gtest.h>

#include <filesystem>

#include "decoder/Decoder.hpp"
#include "platform/SharedLibrary.hpp"
#include "support/ImageFiles.hpp"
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

}  // namespace
}  // namespace pellmark::decoder
