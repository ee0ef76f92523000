#include <gtest/gtest.h>

#include "decoder/ParameterString.hpp"
#include "decoder/ProductList.hpp"
#include "support/TempDir.hpp"

namespace pellmark::decoder {
namespace {

struct TSplitCase {
  const char* Text;
  const char* Input;
  const char* Output;
  std::vector<std::string> Parameters;
};

// What Pellmark builds: recording, blank, folder + "/" + base name + extension, blank, entry.
const TSplitCase kSplitCases[] = {
    {"/data/wav/11201234.wav /data/img/11201234.png N C1 H G1.5 F11022 2HLS M:NOAA14",
     "/data/wav/11201234.wav",
     "/data/img/11201234.png",
     {"N", "C1", "H", "G1.5", "F11022", "2HLS", "M:NOAA14"}},
    {"/my recs/pass one.wav /my images/out put/pass one.png S C1 H G1.5 F11022 2HLS",
     "/my recs/pass one.wav",
     "/my images/out put/pass one.png",
     {"S", "C1", "H", "G1.5", "F11022", "2HLS"}},
    {"/a b/c d.wav /e f/c d.jpg S C1 H G1.4 B F11035",
     "/a b/c d.wav",
     "/e f/c d.jpg",
     {"S", "C1", "H", "G1.4", "B", "F11035"}},
    // A bitmap: the output has no extension.
    {"/x y/scan 1.bmp /out dir/scan 1 N", "/x y/scan 1.bmp", "/out dir/scan 1", {"N"}},
    // The model suffix alone (no table entry), and no parameters at all.
    {"/r/m s.wav /d/m s.jpg  M:NOAA15", "/r/m s.wav", "/d/m s.jpg", {"M:NOAA15"}},
    {"/r/m s.wav /d e/m s.png", "/r/m s.wav", "/d e/m s.png", {}},
    // A destination whose folder holds the recording's name, a dot or a blank-led piece.
    {"/r/a.wav /d/a.png.d/a.png S", "/r/a.wav", "/d/a.png.d/a.png", {"S"}},
    {"rec.wav /rec.png S", "rec.wav", "/rec.png", {"S"}},
};

TEST(SplitParameterString, KeepsBlanksInBothPaths) {
  for (const TSplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.Text);
    const TJob job = SplitParameterString(c.Text);
    EXPECT_EQ(job.Input, c.Input);
    EXPECT_EQ(job.Output, c.Output);
    EXPECT_EQ(job.Parameters, c.Parameters);
  }
}

TEST(SplitParameterString, PrefersTheReadingWhoseRecordingExists) {
  // Two readings: the bitmap "X.bmp" with the output "Y.bmp /d/X", and the bitmap
  // "X.bmp Y.bmp" with the output "/d/X /d/X.bmp Y".
  test::TempDir dir;
  const std::string x = (dir / "X.bmp").string(), xy = (dir / "X.bmp Y.bmp").string();
  const std::string text = x + " Y.bmp /d/X /d/X.bmp Y S";
  EXPECT_EQ(SplitParameterString(text).Input, x);  // neither exists: the first reading
  test::WriteFile(xy, "x");
  const TJob job = SplitParameterString(text);
  EXPECT_EQ(job.Input, xy);
  EXPECT_EQ(job.Output, "/d/X /d/X.bmp Y");
  EXPECT_EQ(job.Parameters, std::vector<std::string>{"S"});
}

TEST(SplitParameterString, RefusesAnOutputNotNamedAfterTheRecording) {
  for (const char* text : {"/r/a.wav /d/b.png S", "/r/a.wav", "", "/r/a.wav /d/a.pngx S", "/r/a.wav a.png"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(SplitParameterString(text), core::TUsageError);
  }
  // A destination folder given relative to the working folder is still a folder.
  EXPECT_EQ(SplitParameterString("/r/a.wav d/a.png").Output, "d/a.png");
}

// Many blanks and many names that nearly fit: every cut is a candidate. The split must still
// find the one reading, and refuse what is longer than any real argument with a message.
TEST(SplitParameterString, ManyCandidateCutsAndAnAbsurdLength) {
  std::string names;
  while (names.size() < kMaxParameterString - 200) names += "/a a.png ";
  const std::string text = "/r/a a.wav " + names + "/d/a a.png S";
  ASSERT_LE(text.size(), kMaxParameterString);
  const TJob job = SplitParameterString(text);
  EXPECT_EQ(job.Input, "/r/a a.wav");
  EXPECT_EQ(job.Output, "/a a.png");
  ASSERT_FALSE(job.Parameters.empty());
  EXPECT_EQ(job.Parameters.front(), "/a");
  EXPECT_EQ(job.Parameters.back(), "S");

  const std::string absurd = "/r/a.wav /d/a.png " + std::string(kMaxParameterString, 'S');
  try {
    SplitParameterString(absurd);
    ADD_FAILURE() << "accepted";
  } catch (const core::TUsageError& e) {
    EXPECT_NE(std::string(e.what()).find("bytes long, more than the 12288"), std::string::npos) << e.what();
  }
}

TEST(ParseParameters, ReadsTheTokensItKnowsAndWarnsOfTheRest) {
  std::vector<std::string> warnings;
  const TDecodeSettings s = ParseParameters(
      {"N", "C0", "H", "G1.5", "F11022", "2HLS", "B", "M:NOAA14", "L240", "Q", "F", "G9", "Fx"}, warnings);
  EXPECT_TRUE(s.Northbound);
  EXPECT_EQ(s.Contrast, 0);
  EXPECT_DOUBLE_EQ(s.Gamma, 1.5);
  ASSERT_TRUE(s.TrueRate);
  EXPECT_DOUBLE_EQ(*s.TrueRate, 11022);
  ASSERT_TRUE(s.LinesPerMinute);
  EXPECT_DOUBLE_EQ(*s.LinesPerMinute, 240);
  EXPECT_EQ(s.Model, "NOAA14");
  // H, B and 2HLS come with the controller's own default table: taken without a warning.
  ASSERT_EQ(warnings.size(), 4u);  // Q, F without a number, G out of range, Fx
  EXPECT_NE(warnings[0].find("\"Q\""), std::string::npos);
  EXPECT_NE(warnings[1].find("\"F\""), std::string::npos);
}

TEST(ParseParameters, DefaultsToASouthboundPassAtTheHeaderRate) {
  std::vector<std::string> warnings;
  const TDecodeSettings s = ParseParameters({}, warnings);
  EXPECT_FALSE(s.Northbound);
  EXPECT_FALSE(s.TrueRate);
  EXPECT_DOUBLE_EQ(s.Gamma, 1.0);
  EXPECT_EQ(s.Contrast, 1);
  EXPECT_TRUE(warnings.empty());
  EXPECT_FALSE(ParseParameters({"N", "S"}, warnings).Northbound);
}

TEST(ParseParameters, ProductsAndNoiseReduction) {
  const struct {
    std::vector<std::string> Tokens;
    uint32_t Products;
    bool NoiseReduction;
    std::vector<std::string> Warned;  // names each warning holds, in order
  } cases[] = {
      {{}, 0, true, {}},
      {{"P:thermal,colour"}, kProductThermal | kProductColour, true, {}},
      {{"P:channels", "P:eq", "R0"}, kProductChannelA | kProductChannelB | kProductEqualised, false, {}},
      {{"P:all"}, kAllProducts, true, {}},
      {{"P:all,none,color"}, kProductColour, true, {}},
      {{"P:thermal,,bogus", "R1"}, kProductThermal, true, {"\"bogus\""}},
      {{"P:", "R2"}, 0, true, {"\"R2\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tokens.empty() ? "none" : c.Tokens.front());
    std::vector<std::string> warnings;
    const TDecodeSettings s = ParseParameters(c.Tokens, warnings);
    EXPECT_EQ(s.Products, c.Products);
    EXPECT_EQ(s.NoiseReduction, c.NoiseReduction);
    ASSERT_EQ(warnings.size(), c.Warned.size());
    for (size_t i = 0; i < warnings.size(); ++i) EXPECT_NE(warnings[i].find(c.Warned[i]), std::string::npos);
  }
}

TEST(SplitTokens, SplitsAtRunsOfBlanks) {
  EXPECT_EQ(SplitTokens("  S  C1\tH "), (std::vector<std::string>{"S", "C1", "H"}));
  EXPECT_TRUE(SplitTokens("   ").empty());
}

}  // namespace
}  // namespace pellmark::decoder
