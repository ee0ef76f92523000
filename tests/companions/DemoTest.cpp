// scripts/demo end to end on the programs of this build: the archive it makes, the run of
// pellmark --batch, the decoder's images and the tracker's overlay files under the
// recording's name, and the day's mosaic of the archive run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

#include "companions/CompanionSupport.hpp"
#include "maps/GeoTiff.hpp"
#include "support/ImageFiles.hpp"
#include "support/TempDir.hpp"

namespace pellmark::test {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TEST(Demo, MakesTheImagesAndTheRenamedOverlayFiles) {
  TempDir dir;
  // The demo must use a store of its own: the one named here must stay untouched.
  const fs::path user_store = dir / "user-registry.reg";
  ::setenv("QUENMOOR_REGISTRY", user_store.c_str(), 1);
  const fs::path folder = dir / "demo folder";
  const std::string command = Quoted(DEMO_SCRIPT) + " --no-build --build-dir " + Quoted(BUILD_DIR) + " " +
                              Quoted(folder.string()) + " >" + Quoted((dir / "out.txt").string()) + " 2>" +
                              Quoted((dir / "err.txt").string());
  const int status = std::system(command.c_str());
  const std::string out = ReadFile(dir / "out.txt"), err = ReadFile(dir / "err.txt");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out << err;

  const TGrey noaa = ReadPng(folder / "images" / "06151232.png");
  EXPECT_EQ(noaa.Width, 2080);
  EXPECT_EQ(noaa.Height, 4 * 60 * 2);
  for (const char* name : {"06151507.jpg", "06151623.jpg", "06151748.jpg"}) {
    const TGrey image = ReadJpeg(folder / "images" / name);
    EXPECT_GT(image.Height, 100) << name;
  }
  // The demo's NOAA entry asks for every product, for both NOAA passes.
  std::vector<std::string> images;
  for (const char* pass : {"06151051", "06151232"})
    for (const char* product :
         {"-channel-a.png", "-channel-b.png", "-colour.png", "-eq.png", "-map-overlay.png", "-map.png",
          "-mcir.png", "-temperature.png", "-thermal.png", ".png"})
      images.push_back(std::string(pass) + product);
  images.insert(images.end(), {"06151507.jpg", "06151623.jpg", "06151748.jpg"});
  EXPECT_EQ(FolderNames(folder / "images"), images);

  // The Meteor-M LRPT pass recorded as I/Q: its composite, channels, map and projected channels.
  const image::TImage lrpt = ReadImageFile(folder / "lrpt" / "06151140-map.png");
  EXPECT_EQ(lrpt.Width, 1568);
  EXPECT_EQ(lrpt.Channels, 3);
  EXPECT_EQ(FolderNames(folder / "lrpt"),
            (std::vector<std::string>{"06151140-channel-1.png", "06151140-channel-1.tif",
                                      "06151140-channel-2.png", "06151140-channel-2.tif",
                                      "06151140-channel-3.png", "06151140-channel-3.tif", "06151140-eq.png",
                                      "06151140-map-overlay.png", "06151140-map.png", "06151140.png"}));

  // The overlay of the NOAA pass 06151226, renamed after the recording 06151232, with its map.
  const fs::path results = folder / "results";
  EXPECT_EQ(
      FolderNames(results),
      (std::vector<std::string>{"06151051ovl.bmp", "06151051ovl.txt", "06151051pass.dat", "06151232ovl.bmp",
                                "06151232ovl.txt", "06151232pass.dat", "PassList.txt", "noaa15.tle"}));
  EXPECT_EQ(ReadFile(results / "06151232ovl.bmp").substr(0, 2), "BM");
  const std::string pass = ReadFile(results / "06151232pass.dat");
  EXPECT_NE(pass.find("PassId=06151226\n"), std::string::npos) << pass;
  EXPECT_NE(pass.find("Map=coast,borders,grid\n"), std::string::npos) << pass;

  // The three lists, with each recording the archive was made to be skipped.
  for (const char* line : {" Files found \n", " Processing log \n", " Files skipped \n",
                           "  Pass details found: 06151226, NOAA 15, Southbound, 16 minutes.\n",
                           "Invalid month:  ", "Not in pass list:  ", "Too small:  "}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  // The archive run's mosaic of the day: both passes in it, its picture the mosaic's grid.
  const fs::path mosaics = folder / "archive" / "mosaics";
  std::vector<std::string> mosaic_files{"2026-06-15-map-overlay.png"};
  for (const char* product : {"channel-a", "channel-b", "colour", "mcir", "temperature", "thermal"})
    for (const char* extension : {".png", ".tif"})
      mosaic_files.push_back(std::string("2026-06-15-") + product + extension);
  std::sort(mosaic_files.begin(), mosaic_files.end());
  EXPECT_EQ(FolderNames(mosaics), mosaic_files);
  const maps::TGeoRaster day = maps::ReadGeoTiff((mosaics / "2026-06-15-channel-a.tif").string());
  EXPECT_EQ(maps::MetadataValue(day.Metadata, "PASSES"), "2");
  const TGrey picture = ReadPng(mosaics / "2026-06-15-channel-a.png");
  EXPECT_EQ(picture.Width, day.Grid.Width);
  EXPECT_EQ(picture.Height, day.Grid.Height);
  EXPECT_NE(err.find("mosaics: 1 day, 1 composed anew, 13 files written in"), std::string::npos) << err;

  EXPECT_FALSE(fs::exists(user_store));
  EXPECT_TRUE(fs::exists(folder / "registry.reg"));
}

}  // namespace
}  // namespace pellmark::test
