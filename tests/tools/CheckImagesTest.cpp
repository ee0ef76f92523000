// scripts/check-images on a small folder: good images pass, and each kind of broken one fails
// the whole check, named in its report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "image/JpegWriter.hpp"
#include "support/ImageFiles.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

namespace pellmark::test {
namespace {

TProcessRun CheckImages(const std::filesystem::path& folder) {
  return RunProcess(
      {{"/bin/bash", CHECK_IMAGES_SCRIPT, folder.string()}, {{"PELLMARK_BUILD_DIR", BUILD_DIR}}, {}});
}

TEST(CheckImages, PassesGoodImagesAndFailsOnAnyBrokenOne) {
  TempDir dir;
  std::filesystem::create_directories(dir / "good" / "deeper");
  WriteGreyPng(dir / "good" / "a.png", 64, 8, std::vector<uint8_t>(64 * 8, 100));
  {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen((dir / "good" / "deeper" / "b.JPG").c_str(), "wb"), std::fclose);
    ASSERT_TRUE(file);
    image::WriteJpeg(file.get(), "b.JPG", 64, 8, 90,
                     [](uint32_t y, uint8_t* row) { std::memset(row, 30 * y, 64); });
  }
  const std::string png = ReadFile(dir / "good" / "a.png");
  const std::string jpeg = ReadFile(dir / "good" / "deeper" / "b.JPG");
  const TProcessRun good = CheckImages(dir / "good");
  EXPECT_EQ(good.ExitCode, 0) << good.Out << good.Err;
  EXPECT_NE(good.Out.find("2 image(s)"), std::string::npos) << good.Out;

  const struct {
    const char* Name;
    std::string Bytes;
  } broken[] = {
      {"iend-crc.png", png.substr(0, png.size() - 4) + std::string(4, '\0')},
      {"short.png", png.substr(0, png.size() / 2)},
      {"short.jpeg", jpeg.substr(0, jpeg.size() - 10)},
      {"not-a.jpg", "JFIF? no"},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.Name);
    const std::filesystem::path folder = dir / b.Name;
    WriteFile(folder / "a.png", png);
    WriteFile(folder / b.Name, b.Bytes);
    const TProcessRun run = CheckImages(folder);
    EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
    EXPECT_NE(run.Err.find(b.Name), std::string::npos) << run.Err;
  }
  std::filesystem::create_directories(dir / "empty");
  EXPECT_EQ(CheckImages(dir / "empty").ExitCode, 1);
}

}  // namespace
}  // namespace pellmark::test
