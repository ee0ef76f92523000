// Which files of a folder are decoded pictures and which of them belong beside another one:
// the viewer's list and its switches follow from the names a decode writes, nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CommandLine.hpp"
#include "decoder/Decoder.hpp"

namespace pellmark::decoder {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(DecodePicturesTest, ANoaaPictureHasItsMapAndEveryProductByName) {
  const TDecodePictures pictures = DecodePictures("/out/06151230 x.png");
  EXPECT_EQ(pictures.Image, "/out/06151230 x.png");
  EXPECT_EQ(pictures.MapOverlay, "/out/06151230 x-map-overlay.png");
  EXPECT_EQ(pictures.Map, "/out/06151230 x-map.png");
  std::vector<std::string> products;
  for (const TDecodePictures::TProductPicture& p : pictures.Products)
    products.push_back(std::string(p.Name) + "=" + p.Path);
  EXPECT_THAT(products, ElementsAre("channel-a=/out/06151230 x-channel-a.png",
                                    "channel-b=/out/06151230 x-channel-b.png", "eq=/out/06151230 x-eq.png",
                                    "thermal=/out/06151230 x-thermal.png",
                                    "temperature=/out/06151230 x-temperature.png",
                                    "colour=/out/06151230 x-colour.png", "mcir=/out/06151230 x-mcir.png"));
  // Every one of them is a file the decode itself names.
  const std::vector<std::string> written = DecodeOutputNames("/out/06151230 x.png");
  for (const TDecodePictures::TProductPicture& p : pictures.Products)
    EXPECT_NE(std::find(written.begin(), written.end(), p.Path), written.end()) << p.Path;
}

TEST(DecodePicturesTest, OtherKindsHaveTheImageAlone) {
  const struct {
    std::string output, image;
  } cases[] = {{"/out/06151305.jpg", "/out/06151305.jpg"}, {"/out/06151305", "/out/06151305-a.png"}};
  for (const auto& c : cases) {
    const TDecodePictures pictures = DecodePictures(c.output);
    EXPECT_EQ(pictures.Image, c.image) << c.output;
    EXPECT_EQ(pictures.MapOverlay, "") << c.output;
    EXPECT_THAT(pictures.Products, IsEmpty()) << c.output;
  }
  EXPECT_THROW(DecodePictures("/out/06151305.tif"), core::TUsageError);
}

// A folder holds pictures with their products and map files, pictures alone, files of other
// kinds, and a product whose picture is gone: that one is a picture of its own then.
TEST(DecodePicturesTest, AFoldersPicturesLeaveOutWhatIsWrittenBesideAnother) {
  const std::vector<std::string> folder = {"/d/06151230.png",
                                           "/d/06151230-thermal.png",
                                           "/d/06151230-map.png",
                                           "/d/06151230-map-overlay.png",
                                           "/d/06151230-channel-a.png",
                                           "/d/06151230-lat-lon.tif",
                                           "/d/06151305.jpg",
                                           "/d/06151305.wav",
                                           "/d/notes.txt",
                                           "/d/07201200-colour.png",
                                           "/d/13011200-a.png",
                                           "/d/UPPER.PNG",
                                           "/d/UPPER-eq.png",
                                           "/d/x.jpeg"};
  EXPECT_THAT(DecodedPicturesAmong(folder),
              ElementsAre("/d/06151230.png", "/d/06151305.jpg", "/d/07201200-colour.png", "/d/13011200-a.png",
                          "/d/UPPER.PNG", "/d/x.jpeg"));
  EXPECT_THAT(DecodedPicturesAmong({}), IsEmpty());
}

}  // namespace
}  // namespace pellmark::decoder
