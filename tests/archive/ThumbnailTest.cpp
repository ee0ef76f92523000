// Gallery thumbnails of real files: a NOAA picture shows its two image fields, not the sync,
// space and telemetry columns around them; any other picture is shrunk whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "archive/Thumbnail.hpp"
#include "decoder/AptFormat.hpp"
#include "decoder/AtomicOutput.hpp"
#include "image/PngWriter.hpp"
#include "support/TempDir.hpp"

namespace pellmark::archive {
namespace {

namespace apt = decoder::apt;

// A grey PNG at 100 in the image fields of a NOAA line (everywhere without apt_layout), 250 in
// the sync, space and telemetry columns.
std::string WritePicture(const test::TempDir& dir, const std::string& name, uint32_t width, uint32_t height,
                         bool apt_layout) {
  const std::string path = (dir / name).string();
  decoder::TAtomicOutput output(path);
  image::WritePng(output.File(), path, width, height, image::TPngKind::Grey8, [&](uint32_t, uint8_t* row) {
    for (uint32_t x = 0; x < width; ++x) {
      const bool in_field =
          !apt_layout ||
          (x >= static_cast<uint32_t>(apt::kImageA) && x < static_cast<uint32_t>(apt::kTelemetryA)) ||
          (x >= static_cast<uint32_t>(apt::kImageB) && x < static_cast<uint32_t>(apt::kTelemetryB));
      row[x] = in_field ? 100 : 250;
    }
  });
  output.Commit();
  return path;
}

TEST(ThumbnailTest, ANoaaPictureShowsItsFieldsOnlyAndOthersStayWhole) {
  const test::TempDir dir;
  struct Case {
    const char* name;
    uint32_t width, height;
    bool apt_layout;
    uint32_t thumb_height;  // at kThumbnailWidth columns
    int darkest, brightest;
  };
  const Case cases[] = {
      // 240 lines of 2080 words: the fields are 1818 wide, so 240 * 320 / 1818 rows, all field.
      {"noaa.png", 2080, 240, true, 42, 100, 100},
      // A picture of another width keeps its frame columns.
      {"other.png", 2084, 240, true, 37, 100, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string picture = WritePicture(dir, c.name, c.width, c.height, c.apt_layout);
    const std::string thumbnail = (dir / (std::string(c.name) + ".jpg")).string();
    WriteThumbnail(picture, thumbnail);
    const TGreyPicture read = ReadGreyImage(thumbnail, kThumbnailWidth);
    EXPECT_EQ(read.Width, kThumbnailWidth);
    EXPECT_EQ(read.Height, c.thumb_height);
    int darkest = 255, brightest = 0;
    for (uint8_t value : read.Pixels) {
      darkest = std::min<int>(darkest, value);
      brightest = std::max<int>(brightest, value);
    }
    // JPEG leaves a few levels of noise.
    EXPECT_NEAR(darkest, c.darkest, 8);
    EXPECT_NEAR(brightest, c.brightest, 8);
  }
}

}  // namespace
}  // namespace pellmark::archive
