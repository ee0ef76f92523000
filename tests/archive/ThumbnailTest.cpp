// Gallery thumbnails of real files: a NOAA picture shows its two image fields, not the sync,
// space and telemetry columns around them; any other picture is shrunk whole, a colour one
// (the colour product, the map) in its colours.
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
    const TPicture read = ReadImage(thumbnail, kThumbnailWidth);
    EXPECT_EQ(read.Channels, 1u);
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

// A colour picture 2080 wide (a colour product of a NOAA pass) keeps its colours and its frame:
// only a grey picture is a received line to cut.
TEST(ThumbnailTest, AColourPictureKeepsItsColours) {
  const test::TempDir dir;
  const std::string path = (dir / "06151235-colour.png").string();
  decoder::TAtomicOutput output(path);
  // Sea blue on the left half, land brown on the right.
  image::WritePng(output.File(), path, 2080, 120, image::TPngKind::Rgb8, [](uint32_t, uint8_t* row) {
    for (uint32_t x = 0; x < 2080; ++x) {
      const bool land = x >= 1040;
      row[3 * x] = land ? 150 : 20;
      row[3 * x + 1] = land ? 100 : 60;
      row[3 * x + 2] = land ? 40 : 200;
    }
  });
  output.Commit();
  const std::string thumbnail = (dir / "colour.jpg").string();
  WriteThumbnail(path, thumbnail);
  const TPicture read = ReadImage(thumbnail, kThumbnailWidth);
  ASSERT_EQ(read.Channels, 3u);
  EXPECT_EQ(read.Width, kThumbnailWidth);
  EXPECT_EQ(read.Height, 120u * kThumbnailWidth / 2080);
  const auto pixel = [&read](uint32_t x) {
    const uint8_t* p = &read.Pixels[(size_t{read.Height / 2} * read.Width + x) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<int> sea = pixel(40), land = pixel(280);
  for (const auto& [got, want] :
       {std::pair{sea, std::vector<int>{20, 60, 200}}, std::pair{land, std::vector<int>{150, 100, 40}}})
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 10) << c;
}

}  // namespace
}  // namespace pellmark::archive
