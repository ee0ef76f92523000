// The project's image writers against the strict reader and against pngcheck, and the strict
// reader against the faults it is there to catch.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/ImageError.hpp"
#include "image/ImageReader.hpp"
#include "image/JpegWriter.hpp"
#include "image/PngWriter.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"

namespace pellmark::image {
namespace {

namespace fs = std::filesystem;

using TFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

TFile Create(const fs::path& path) { return TFile(std::fopen(path.c_str(), "wb"), std::fclose); }

// Sample c of pixel (x, y) of a test picture: every value differs from its neighbours, and the
// 16-bit ones use both bytes.
uint16_t Sample(TPngKind kind, int x, int y, int c) {
  const int v = 37 * x + 101 * y + 59 * c;
  return static_cast<uint16_t>(kind == TPngKind::Grey16 ? (v * 263) % 65536 : v % 256);
}

void WriteTestPng(const fs::path& path, TPngKind kind, int width, int height) {
  const int channels = kind == TPngKind::Grey16 ? 1 : PngPixelBytes(kind);
  const TFile file = Create(path);
  ASSERT_TRUE(file);
  WritePng(file.get(), path.string(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), kind,
           [&](uint32_t y, uint8_t* row) {
             for (int x = 0; x < width; ++x) {
               for (int c = 0; c < channels; ++c) {
                 const uint16_t v = Sample(kind, x, static_cast<int>(y), c);
                 if (kind == TPngKind::Grey16) {
                   PutGrey16(row, static_cast<uint32_t>(x), v);
                 } else {
                   row[x * channels + c] = static_cast<uint8_t>(v);
                 }
               }
             }
           });
}

test::TProcessRun PngCheck(const fs::path& path) {
  return test::RunProcess({{PNGCHECK_EXE, path.string()}, {}, {}});
}

// The strict reader refuses the file, naming it and saying `says`.
void ExpectRefused(const fs::path& path, const std::string& says) {
  try {
    ReadImageStrictly(path.string());
    ADD_FAILURE() << "read without an error";
  } catch (const EImageError& error) {
    EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(says), std::string::npos) << error.what();
  }
}

TEST(PngWriter, EveryKindReadsBackSampleForSampleAndPassesPngcheck) {
  const struct {
    TPngKind Kind;
    int Channels, Depth;
  } kinds[] = {
      {TPngKind::Grey8, 1, 8}, {TPngKind::Grey16, 1, 16}, {TPngKind::Rgb8, 3, 8}, {TPngKind::Rgba8, 4, 8}};
  test::TempDir dir;
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.Channels * 100 + k.Depth);
    // Wide enough for several deflate blocks, odd so no row is a round number of bytes.
    constexpr int kWidth = 2081, kHeight = 37;
    const fs::path path = dir / "picture.png";
    WriteTestPng(path, k.Kind, kWidth, kHeight);
    const TImage read = ReadPngStrictly(path.string());
    ASSERT_EQ(read.Width, kWidth);
    ASSERT_EQ(read.Height, kHeight);
    ASSERT_EQ(read.Channels, k.Channels);
    ASSERT_EQ(read.Depth, k.Depth);
    int differ = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        for (int c = 0; c < k.Channels; ++c) differ += read.At(x, y, c) != Sample(k.Kind, x, y, c);
      }
    }
    EXPECT_EQ(differ, 0);
    const test::TProcessRun check = PngCheck(path);
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  }
}

TEST(JpegWriter, AGreyPictureReadsBackCloseToWhatWasWritten) {
  test::TempDir dir;
  const fs::path path = dir / "picture.jpg";
  constexpr int kWidth = 301, kHeight = 45;
  auto grey = [](int x, int y) { return static_cast<uint8_t>((x / 10 + y / 3) * 7 % 256); };
  {
    const TFile file = Create(path);
    ASSERT_TRUE(file);
    WriteJpeg(file.get(), path.string(), kWidth, kHeight, 90, [&](uint32_t y, uint8_t* row) {
      for (int x = 0; x < kWidth; ++x) row[x] = grey(x, static_cast<int>(y));
    });
  }
  const TImage read = ReadJpegStrictly(path.string());
  ASSERT_EQ(read.Width, kWidth);
  ASSERT_EQ(read.Height, kHeight);
  ASSERT_EQ(read.Channels, 1);
  double error = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) error += std::abs(read.At(x, y) - grey(x, y));
  }
  EXPECT_LT(error / (kWidth * kHeight), 3.0);
}

TEST(ImageWriters, AFullDiskAndAnEmptyPictureAreErrorsNamingTheFile) {
  const TRows rows = [](uint32_t, uint8_t* row) { row[0] = 1; };
  const std::function<void(std::FILE*)> writes[] = {
      [&](std::FILE* f) { WritePng(f, "full.png", 1, 1, TPngKind::Grey8, rows); },
      [&](std::FILE* f) { WriteJpeg(f, "full.png", 1, 1, 90, rows); },
  };
  for (const auto& write : writes) {
    const TFile full(std::fopen("/dev/full", "wb"), std::fclose);
    ASSERT_TRUE(full);
    try {
      write(full.get());
      ADD_FAILURE() << "no error on a full disk";
    } catch (const EImageError& error) {
      EXPECT_NE(std::string(error.what()).find("full.png"), std::string::npos) << error.what();
      // libc's words or libjpeg's ("out of disk space?").
      EXPECT_NE(std::string(error.what()).find("space"), std::string::npos) << error.what();
    }
  }
  test::TempDir dir;
  const TFile file = Create(dir / "empty.png");
  EXPECT_THROW(WritePng(file.get(), "empty.png", 0, 10, TPngKind::Grey8, rows), EImageError);
  EXPECT_THROW(WriteJpeg(file.get(), "empty.jpg", 10, 0, 90, rows), EImageError);
}

// The offset of a chunk's type in a PNG file.
size_t ChunkAt(const std::string& png, const char* type) {
  const size_t at = png.find(type);
  EXPECT_NE(at, std::string::npos) << type;
  return at;
}

TEST(StrictReader, RefusesBrokenFilesThatAReaderStoppingAtTheLastRowPasses) {
  test::TempDir dir;
  WriteTestPng(dir / "good.png", TPngKind::Grey8, 64, 16);
  const std::string png = test::ReadFile(dir / "good.png");
  {
    const TFile file = Create(dir / "good.jpg");
    ASSERT_TRUE(file);
    WriteJpeg(file.get(), "good.jpg", 64, 16, 90,
              [](uint32_t y, uint8_t* row) { std::memset(row, y * 9, 64); });
  }
  const std::string jpeg = test::ReadFile(dir / "good.jpg");
  ASSERT_EQ(png.substr(png.size() - 12, 8), std::string("\0\0\0\0IEND", 8));

  const struct {
    const char* Name;
    std::string Bytes;
    const char* Says;
  } cases[] = {
      // What the products' own writer once left: an IEND whose CRC is 0.
      {"iend-crc.png", png.substr(0, png.size() - 4) + std::string(4, '\0'), "CRC"},
      {"idat-crc.png",
       [&] {
         std::string b = png;
         b[ChunkAt(b, "IDAT") + 8] ^= 0x01;  // a byte of the compressed rows
         return b;
       }(),
       "IDAT"},
      {"no-iend.png", png.substr(0, png.size() - 12), ""},
      {"after-iend.png", png + "trailing", "after the end"},
      {"no-eoi.jpg", jpeg.substr(0, jpeg.size() - 2), ""},
      {"after-eoi.jpg", jpeg + std::string(4, '\0'), "after the end"},
  };
  EXPECT_NO_THROW(ReadImageStrictly((dir / "good.png").string()));
  EXPECT_NO_THROW(ReadImageStrictly((dir / "good.jpg").string()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path path = test::WriteFile(dir / c.Name, c.Bytes);
    ExpectRefused(path, c.Says);
    if (path.extension() == ".png") {
      EXPECT_NE(PngCheck(path).ExitCode, 0);
    }
  }
}

// A PNG chunk with its length and CRC.
std::string Chunk(const char* type, const std::string& data) {
  std::string chunk;
  const auto put32 = [&chunk](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(v >> shift & 0xff);
  };
  put32(static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  chunk += body;
  put32(static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return chunk;
}

TEST(StrictReader, ReadsAnInterlacedPngAsItsRows) {
  test::TempDir dir;
  const fs::path path = dir / "interlaced.png";
  constexpr int kWidth = 5, kHeight = 3;
  {
    const TFile file = Create(path);
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file.get());
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<uint8_t> pixels(kWidth * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(10 + 17 * i);
    std::vector<png_bytep> rows;
    for (int y = 0; y < kHeight; ++y) rows.push_back(pixels.data() + y * kWidth);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
  }
  ASSERT_EQ(PngCheck(path).ExitCode, 0);
  const TImage image = ReadImageStrictly(path.string());
  ASSERT_EQ(image.Width, kWidth);
  ASSERT_EQ(image.Height, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(image.At(x, y), 10 + 17 * (y * kWidth + x)) << x << "," << y;
  }
}

// A header is a few bytes; the picture it claims must not be made before its rows are there.
TEST(StrictReader, RefusesAHeaderClaimingAnImageOfGigabytesBeforeMakingIt) {
  test::TempDir dir;
  // 1000000 x 1000 grey: libpng takes it, and it would be 2 GB of samples.
  const std::string ihdr("\x00\x0f\x42\x40\x00\x00\x03\xe8\x08\x00\x00\x00\x00", 13);
  const std::string png =
      std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", "x") + Chunk("IEND", "");
  {
    const TFile file = Create(dir / "small.jpg");
    ASSERT_TRUE(file);
    WriteJpeg(file.get(), "small.jpg", 16, 16, 90,
              [](uint32_t y, uint8_t* row) { std::memset(row, y * 9, 16); });
  }
  // The same JPEG claiming 65500 x 65500 in its frame header.
  std::string jpeg = test::ReadFile(dir / "small.jpg");
  const size_t sof = jpeg.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  jpeg.replace(sof + 5, 4, "\xff\xdc\xff\xdc");
  const struct {
    const char* Name;
    const std::string& Bytes;
    const char* Says;
  } cases[] = {
      {"wide.png", png, "1000000 x 1000"},
      {"huge.jpg", jpeg, "65500 x 65500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path path = test::WriteFile(dir / c.Name, c.Bytes);
    ExpectRefused(path, c.Says);
  }
}

}  // namespace
}  // namespace pellmark::image
