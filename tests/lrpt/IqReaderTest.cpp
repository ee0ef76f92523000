// The I/Q reader's layouts, value for value: each raw format's scale and offset, the
// extension's word against the caller's, a file ending inside a sample, blocks and seeks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lrpt/IqReader.hpp"
#include "support/TempDir.hpp"

namespace pellmark::lrpt {
namespace {

using ::testing::HasSubstr;

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Floats(std::initializer_list<float> values) {
  std::string bytes(values.size() * 4, '\0');
  size_t at = 0;
  for (const float v : values) {
    std::memcpy(&bytes[at], &v, 4);
    at += 4;
  }
  return bytes;
}

TEST(IqReader, EachRawLayoutReadsToItsValues) {
  test::TempDir dir;
  struct TCase {
    std::string name;
    std::optional<TIqFormat> format;
    std::string bytes;
    std::vector<std::complex<float>> expected;
  };
  const TCase cases[] = {
      {"a.cs8", {}, std::string("\x40\xC0\x7F\x80", 4), {{0.5f, -0.5f}, {127.0f / 128, -1.0f}}},
      // Offset 128: 128 is zero.
      {"a.cu8", {}, std::string("\x80\xC0\x00\xFF", 4), {{0.0f, 0.5f}, {-1.0f, 127.0f / 128}}},
      {"a.cs16",
       {},
       std::string("\x00\x40\x00\xC0\x01\x00\xFF\xFF", 8),
       {{0.5f, -0.5f}, {1.0f / 32768, -1.0f / 32768}}},
      {"a.cf32", {}, Floats({0.25f, -2.0f, 3.5f, 0.0f}), {{0.25f, -2.0f}, {3.5f, 0.0f}}},
      // The caller's format wins over the extension; what is not a number reads as nothing.
      {"a.cs8", TIqFormat::ifF32, Floats({NAN, 1.0f}), {{0.0f, 1.0f}}},
      {"a.bin", TIqFormat::ifS8, std::string("\x20\xE0", 2), {{0.25f, -0.25f}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / c.name;
    Write(path, c.bytes);
    TIqSource source{path.string(), c.format, 150000.0};
    EXPECT_TRUE(IsIqSource(source));
    TIqReader reader(source);
    EXPECT_EQ(reader.SampleRate(), 150000.0);
    ASSERT_EQ(reader.Samples(), c.expected.size());
    std::vector<std::complex<float>> got(c.expected.size() + 2);
    ASSERT_EQ(reader.Read(got.data(), got.size()), c.expected.size());
    for (size_t k = 0; k < c.expected.size(); ++k) {
      EXPECT_FLOAT_EQ(got[k].real(), c.expected[k].real()) << k;
      EXPECT_FLOAT_EQ(got[k].imag(), c.expected[k].imag()) << k;
    }
    EXPECT_TRUE(reader.Note().empty());
    // A seek goes back to any sample.
    reader.Seek(c.expected.size() - 1);
    ASSERT_EQ(reader.Read(got.data(), 4), 1u);
    EXPECT_FLOAT_EQ(got[0].real(), c.expected.back().real());
  }
}

TEST(IqReader, ExtensionsNameTheirLayouts) {
  EXPECT_EQ(IqFormatFromExtension("/x/pass.CS8"), TIqFormat::ifS8);
  EXPECT_EQ(IqFormatFromExtension("pass.cu8"), TIqFormat::ifU8);
  EXPECT_EQ(IqFormatFromExtension("pass.sc16"), TIqFormat::ifS16);
  EXPECT_EQ(IqFormatFromExtension("pass.cfile"), TIqFormat::ifF32);
  EXPECT_EQ(IqFormatFromExtension("pass.wav"), std::nullopt);
  EXPECT_EQ(IqFormatFromExtension("a.cs16/pass"), std::nullopt);  // a folder's dot is no extension
  for (const TIqFormat f : {TIqFormat::ifS8, TIqFormat::ifU8, TIqFormat::ifS16, TIqFormat::ifF32})
    EXPECT_EQ(ParseIqFormat(IqFormatName(f)), f);
  EXPECT_EQ(ParseIqFormat("S16"), std::nullopt);
}

TEST(IqReader, ARawFileEndingInsideASampleReadsItsWholeOnes) {
  test::TempDir dir;
  const auto path = dir / "cut.cs16";
  Write(path, std::string("\x00\x40\x00\xC0\x00\x20", 6));  // one sample and half of one
  TIqReader reader({path.string(), {}, 100000.0});
  EXPECT_EQ(reader.Samples(), 1u);
  EXPECT_THAT(reader.Note(), HasSubstr("ends 2 bytes into an I/Q sample"));
  std::complex<float> got[2];
  EXPECT_EQ(reader.Read(got, 2), 1u);
}

TEST(IqReader, RefusesWhatIsNoIqRecordingOfAnAcceptedKind) {
  test::TempDir dir;
  Write(dir / "a.cs16", std::string(8, '\0'));
  Write(dir / "empty.cf32", "");
  struct TCase {
    TIqSource source;
    const char* message;
  };
  const TCase cases[] = {
      {{(dir / "a.cs16").string(), {}, {}}, "does not say its sample rate"},
      {{(dir / "a.cs16").string(), {}, 99999.0}, "outside the I/Q rates"},
      {{(dir / "a.cs16").string(), {}, 300001.0}, "outside the I/Q rates"},
      {{(dir / "empty.cf32").string(), {}, 150000.0}, "holds no I/Q sample"},
      {{(dir / "missing.cs8").string(), {}, 150000.0}, "cannot be opened"},
      {{(dir / "a.cs16").string(), TIqFormat::ifF32, 150000.0}, nullptr},  // 8 bytes: one f32 sample
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.source.path);
    if (c.message == nullptr) {
      EXPECT_EQ(TIqReader(c.source).Samples(), 1u);
      continue;
    }
    try {
      TIqReader reader(c.source);
      ADD_FAILURE() << "read";
    } catch (const EIqError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
      EXPECT_THAT(e.what(), HasSubstr(c.source.path));
    }
  }
}

}  // namespace
}  // namespace pellmark::lrpt
