// The NOAA products, decoded in-process from synthetic passes whose telemetry and infrared
// image were written through the inverse of the calibration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "decoder/AptFormat.hpp"
#include "decoder/Decoder.hpp"
#include "decoder/LineTracker.hpp"
#include "decoder/ProductList.hpp"
#include "decoder/Products.hpp"
#include "support/ImageFiles.hpp"
#include "support/TempDir.hpp"
#include "synth/Scene.hpp"
#include "synth/Synth.hpp"

namespace pellmark::decoder {
namespace {

namespace fs = std::filesystem;

// Field A covers columns 86 to 994 and field B 1126 to 2034, so B lies 1040 columns, half a line,
// after A.
constexpr int kField = 909, kImageA = 86, kImageB = 1126, kLine = 2080;

using image::TImage;

TImage ReadImage(const fs::path& path) { return test::ReadImageFile(path); }

// Six bands of grey, 150 columns each: in the infrared (channel B's infrared-like remapping of
// the picture) they are six scene temperatures.
synth::TPicture Bands() {
  // The width is 909, not 900: columns 900 to 908 would give index 6, so the min below adds them
  // to the last band.
  const float greys[] = {0.02f, 0.2f, 0.4f, 0.6f, 0.8f, 0.98f};
  synth::TPicture p{kField, 8, std::vector<float>(static_cast<size_t>(kField) * 8)};
  for (int y = 0; y < p.Height; ++y) {
    for (int x = 0; x < kField; ++x)
      p.Grey[static_cast<size_t>(y) * kField + x] = greys[std::min(x / 150, 5)];
  }
  return p;
}

// Each test gets its own fixture and so its own folder. Runs within one test share the names
// pass.wav and pass.png, so a later run overwrites them and images must be read before the next
// run.
class Products : public ::testing::Test {
 protected:
  // Writes the pass and decodes it with the parameter tokens; the report, warnings kept.
  TDecodeReport Run(const synth::TSynthOptions& options, const std::vector<std::string>& tokens) {
    synth::WriteWave(dir_ / "pass.wav", synth::Synthesise(options));
    // Cleared before the tokens are parsed, so that Warned sees the parser's and the decoder's
    // warnings of the latest run only.
    warnings_.clear();
    const TDecodeSettings settings = ParseParameters(tokens, warnings_);
    // The job's own parameter list stays empty because the tokens have already become settings.
    return Decode(TJob{(dir_ / "pass.wav").string(), Output(), {}}, settings, warnings_);
  }
  std::string Output() const { return (dir_ / "pass.png").string(); }
  // Products are named after the main image without its extension: "-thermal.png" gives
  // pass-thermal.png.
  fs::path Product(const std::string& suffix) const { return dir_ / ("pass" + suffix); }
  bool Warned(const std::string& text) const {
    return std::any_of(warnings_.begin(), warnings_.end(),
                       [&](const std::string& w) { return w.find(text) != std::string::npos; });
  }

  test::TempDir dir_;
  std::vector<std::string> warnings_;
};

bool Mentions(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The decoded temperatures over the middle of each band against the scene's: the largest error
// of a band's mean, and the 95th percentile of the words' errors, in kelvin.
struct TErrors {
  double WorstMean = 0;
  double Percentile95 = 0;
};

// Builds the scene again from the options used for the synthesis and compares in kelvin. The
// options must carry the picture from Bands: one word at the centre of a band stands for all of it
// only because the bands are flat.
TErrors BandErrors(const TImage& temperatures, const synth::TSynthOptions& options) {
  const synth::TScene scene(options.Seed, options.Picture, kField, synth::TChannelB::InfraRed);
  const synth::TAptThermal thermal(options.Thermal);
  TErrors e;
  std::vector<double> errors;
  for (int band = 0; band < 6; ++band) {
    const double truth = thermal.SceneKelvin(scene.Pixel(band * 150 + 75, 0, 1));
    double sum = 0;
    int n = 0;
    // Four rows at each end and 20 columns at each side of a band are left out, so blur between
    // neighbouring bands does not count. Band 2 spans columns 300 to 449 and is measured over 320
    // to 429.
    for (int y = 4; y + 4 < temperatures.Height; ++y) {
      for (int x = band * 150 + 20; x < band * 150 + 130; ++x, ++n) {
        // The image holds hundredths of a kelvin: 29040 is 290.4 K.
        const double error = temperatures.At(x, y) / 100.0 - truth;
        // The sum keeps the sign, so noise cancels and a calibration bias remains; the percentile
        // uses absolute errors and so shows the spread.
        sum += error;
        errors.push_back(std::abs(error));
      }
    }
    e.WorstMean = std::max(e.WorstMean, std::abs(sum / n));
  }
  std::sort(errors.begin(), errors.end());
  // An image without rows leaves WorstMean at 0, because std::max keeps its first argument against
  // a NaN. The huge percentile makes such an image fail the check.
  e.Percentile95 = errors.empty() ? 1e9 : errors[errors.size() * 95 / 100];
  return e;
}

void ExpectWithinAKelvin(const TImage& temperatures, const synth::TSynthOptions& options) {
  const TErrors e = BandErrors(temperatures, options);
  EXPECT_LT(e.WorstMean, 0.2);
  EXPECT_LT(e.Percentile95, 1.0);
}

// Decodes one pass per satellite, each synthesised with that satellite's own constants and decoded
// with the matching model token, so a mix-up of sets or channels shows as a temperature error.
TEST_F(Products, RecoverTheSceneTemperaturesAndTheChannelsOfEachSatellite) {
  const synth::TPicture bands = Bands();
  const struct {
    const char* Satellite;
    const char* Token;
    TAvhrrChannel Channel;
    const char* ChannelName;
  } cases[] = {
      {"NOAA 19", "M:NOAA19", TAvhrrChannel::Ch4, "4"},
      {"NOAA 18", "M:NOAA18", TAvhrrChannel::Ch5, "5"},
      {"NOAA 15", "M:NOAA15", TAvhrrChannel::Ch4, "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Satellite);
    synth::TSynthOptions o;
    o.Duration = 140;  // two telemetry frames
    o.SnrDb = 40;
    o.Picture = &bands;
    o.Thermal.Satellite = c.Satellite;
    o.Thermal.Channel = c.Channel;
    // Four different values, so that only their mean, 1161.6 / 4 = 290.4, meets the check below
    // and no single thermometer does.
    o.Thermal.Thermometers = {290.3, 290.5, 290.2, 290.6};
    const TDecodeReport report = Run(o, {c.Token, "P:temperature,thermal"});
    EXPECT_EQ(report.ChannelA, "2");
    EXPECT_EQ(report.ChannelB, c.ChannelName);
    // The blackbody from the thermometer wedges: their mean.
    ASSERT_FALSE(report.Notes.empty());
    // The figure is expected in the last note. Ten is the length of "blackbody " with its blank,
    // and stod stops at the first character after the number.
    const size_t at = report.Notes.back().find("blackbody ");
    ASSERT_NE(at, std::string::npos) << report.Notes.back();
    EXPECT_NEAR(std::stod(report.Notes.back().substr(at + 10)), 290.4, 0.05) << report.Notes.back();
    const TImage t = ReadImage(Product("-temperature.png"));
    ASSERT_EQ(t.Width, kField);
    EXPECT_EQ(t.Depth, 16);
    ExpectWithinAKelvin(t, o);
    const TImage thermal = ReadImage(Product("-thermal.png"));
    EXPECT_EQ(thermal.Channels, 3);
    EXPECT_EQ(thermal.Height, t.Height);
  }
}

// A night pass: channel 3B in A, 4 in B. The thermal image is still B's; there is no visible
// field to colour.
TEST_F(Products, ANightPassHasNoFalseColour) {
  synth::TSynthOptions o;
  // Just longer than one telemetry frame of 64 s, which the calibration needs.
  o.Duration = 70;
  o.Thermal.ChannelA = TAvhrrChannel::Ch3B;
  const TDecodeReport report = Run(o, {"M:NOAA19", "P:thermal,colour"});
  EXPECT_EQ(report.ChannelA, "3B");
  EXPECT_EQ(report.ChannelB, "4");
  EXPECT_TRUE(Mentions(report.Notes, "calibrated field B as NOAA 19 channel 4"));
  EXPECT_TRUE(Warned("-colour.png not written"));
  EXPECT_TRUE(fs::exists(Product("-thermal.png")));
  EXPECT_FALSE(fs::exists(Product("-colour.png")));
}

TEST_F(Products, AnUnknownSatelliteTakesTheDefaultSetAndSaysSo) {
  const synth::TPicture bands = Bands();
  synth::TSynthOptions o;
  // Satellite keeps its default here, so the temperature check also relies on that default
  // agreeing with the NOAA 19 set.
  o.Duration = 140;
  o.SnrDb = 40;
  o.Picture = &bands;
  for (const std::vector<std::string>& tokens :
       {std::vector<std::string>{"M:NOAA14", "P:temperature"}, std::vector<std::string>{"P:temperature"}}) {
    SCOPED_TRACE(tokens.front());
    const TDecodeReport report = Run(o, tokens);
    // Two tokens mean that a model was named but is not in the table; one means that none was
    // given. The notes must tell these cases apart.
    EXPECT_TRUE(Mentions(report.Notes, tokens.size() == 2 ? "\"NOAA14\" is not in the calibration table"
                                                          : "no satellite given"));
    EXPECT_TRUE(Mentions(report.Notes, "calibrated with the NOAA 19 set"));
    ExpectWithinAKelvin(ReadImage(Product("-temperature.png")), o);
  }
}

TEST_F(Products, ChannelImagesAreExactlyTheFieldsOfTheMainImage) {
  for (const char* direction : {"S", "N"}) {
    SCOPED_TRACE(direction);
    synth::TSynthOptions o;
    o.Duration = 40;
    const TDecodeReport report = Run(o, {direction, "P:channels"});
    // Cropping shortens the products but not the main image, so rows can be compared one to one
    // only when nothing was cropped.
    ASSERT_EQ(report.CroppedTop + report.CroppedBottom, 0u);
    const TImage main = ReadImage(Output()), a = ReadImage(Product("-channel-a.png")),
                 b = ReadImage(Product("-channel-b.png"));
    ASSERT_EQ(a.Width, kField);
    ASSERT_EQ(a.Height, main.Height);
    const bool north = direction[0] == 'N';
    // A northbound picture is turned by half a turn, so a field's last column becomes its first: A
    // starts at 2080 - 86 - 909 = 1085 and B at 45. The channel images are turned too, hence the
    // same x on both sides.
    const int column_a = north ? kLine - kImageA - kField : kImageA;
    const int column_b = north ? kLine - kImageB - kField : kImageB;
    int differ = 0;
    for (int y = 0; y < main.Height; ++y) {
      for (int x = 0; x < kField; ++x) {
        differ += a.At(x, y) != main.At(column_a + x, y);
        differ += b.At(x, y) != main.At(column_b + x, y);
      }
    }
    EXPECT_EQ(differ, 0);
  }
}

TEST_F(Products, EqualisedFieldsHaveAFlatHistogram) {
  synth::TSynthOptions o;
  o.Duration = 60;
  o.SnrDb = 25;
  Run(o, {"P:eq"});
  const TImage eq = ReadImage(Product("-eq.png"));
  ASSERT_EQ(eq.Width, kLine);
  for (const int first : {kImageA, kImageB}) {
    SCOPED_TRACE(first);
    std::vector<double> bins(16, 0.0);
    // Each field is counted alone, without the columns between them. Sixteen bins of 16 grey
    // levels cover 8-bit samples; each should hold 6.25 percent of the words, give or take 1. A
    // deeper image would index past the bins.
    for (int y = 0; y < eq.Height; ++y) {
      for (int x = first; x < first + kField; ++x) bins[eq.At(x, y) / 16] += 1;
    }
    const double total = static_cast<double>(eq.Height) * kField;
    for (const double count : bins) EXPECT_NEAR(count / total, 1.0 / 16, 0.01);
  }
}

TEST_F(Products, CropsTheNoisyEndsOfAFadedPassAndNothingOfACleanOne) {
  // Clean passes, one from a sound card 270 ppm slow (decoded at its true rate): the line
  // starts then drift across the envelope's samples, which must not read as a change of level.
  const struct {
    double Snr, ClockPpm;
    std::vector<std::string> Tokens;
  } clean_passes[] = {{15, 0, {"P:channel-a"}}, {28, 270, {"F11022", "P:channel-a"}}};
  for (const auto& c : clean_passes) {
    SCOPED_TRACE(c.ClockPpm);
    synth::TSynthOptions o;
    o.Duration = 240;
    o.SnrDb = c.Snr;
    o.ClockPpm = c.ClockPpm;
    const TDecodeReport clean = Run(o, c.Tokens);
    EXPECT_EQ(clean.CroppedTop, 0u);
    EXPECT_EQ(clean.CroppedBottom, 0u);
  }
  synth::TSynthOptions o;
  o.Duration = 160;
  o.SnrDb = 15;
  // The signal rises over the first 40 s (80 lines) and falls over the last 40: every line
  // still weaker than the middle of the pass goes, and a few after it.
  o.FadeSeconds = 40;
  const TDecodeReport faded = Run(o, {"P:channel-a"});
  EXPECT_GE(faded.CroppedTop, 70u);
  EXPECT_LE(faded.CroppedTop, 100u);
  EXPECT_GE(faded.CroppedBottom, 70u);
  EXPECT_LE(faded.CroppedBottom, 100u);
  const TImage a = ReadImage(Product("-channel-a.png")), main = ReadImage(Output());
  EXPECT_EQ(static_cast<unsigned>(a.Height), faded.Lines - faded.CroppedTop - faded.CroppedBottom);
  EXPECT_EQ(static_cast<unsigned>(main.Height), faded.Lines);  // the main image keeps every line
}

// A pass that rises out of the noise and sinks back into it: the lines where the signal is
// still weaker than in the middle read the infrared too dark, which calibrates as too warm (on
// a 3 degree sea, bands of 17 and 32 degrees). The products must not keep them: every row of
// the temperatures, the first and last included, is the scene's.
TEST_F(Products, TheFadedEndsOfAPassLeaveNoRowOfWrongTemperatures) {
  const synth::TPicture bands = Bands();
  constexpr double kFadeSeconds = 60;
  constexpr unsigned kFadeLines = 2 * kFadeSeconds;
  constexpr int kBlock = 8;  // rows a mean is taken over: the noise of one row is not the fault
  const struct { double Snr, Kelvin; } cases[] = {{40, 1.0}, {25, 2.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Snr);
    synth::TSynthOptions o;
    o.Duration = 240;
    o.FadeSeconds = kFadeSeconds;
    o.SnrDb = c.Snr;
    o.Picture = &bands;
    const TDecodeReport report = Run(o, {"M:NOAA19", "P:temperature,thermal"});
    const TImage t = ReadImage(Product("-temperature.png"));
    ASSERT_GT(t.Height, kBlock);
    const synth::TScene scene(o.Seed, o.Picture, kField, synth::TChannelB::InfraRed);
    const synth::TAptThermal thermal(o.Thermal);
    double worst = 0;
    int worst_row = -1;
    for (int top = 0; top < t.Height; top += kBlock) {
      const int bottom = std::min(t.Height, top + kBlock);
      for (int band = 0; band < 6; ++band) {
        const double truth = thermal.SceneKelvin(scene.Pixel(band * 150 + 75, 0, 1));
        double sum = 0;
        int n = 0;
        for (int y = top; y < bottom; ++y) {
          for (int x = band * 150 + 20; x < band * 150 + 130; ++x, ++n) sum += t.At(x, y) / 100.0 - truth;
        }
        if (std::abs(sum / n) > worst) worst = std::abs(sum / n), worst_row = top;
      }
    }
    EXPECT_LT(worst, c.Kelvin) << "rows from " << worst_row << " of " << t.Height;
    // The crop takes the fade and a little of what follows it, never the middle of the pass.
    EXPECT_GE(report.CroppedTop, kFadeLines / 2);
    EXPECT_LE(report.CroppedTop, kFadeLines + 32);
    EXPECT_GE(report.CroppedBottom, kFadeLines / 2);
    EXPECT_LE(report.CroppedBottom, kFadeLines + 32);
    EXPECT_EQ(ReadImage(Product("-thermal.png")).Height, t.Height);
  }
}

// Each product, read whole by libpng to its end, is the kind of image its name promises.
TEST_F(Products, EveryProductIsAWholePngOfItsKind) {
  synth::TSynthOptions o;
  o.Duration = 70;  // a telemetry frame
  Run(o, {"M:NOAA19", "P:all"});
  const TImage main = ReadImage(Output());
  EXPECT_EQ(main.Width, kLine);
  EXPECT_EQ(main.Channels, 1);
  const struct {
    const char* Suffix;
    int Width, Channels, Depth;
  } products[] = {
      {"-channel-a.png", kField, 1, 8},    {"-channel-b.png", kField, 1, 8},    {"-eq.png", kLine, 1, 8},
      {"-thermal.png", kField + 96, 3, 8}, {"-temperature.png", kField, 1, 16}, {"-colour.png", kField, 3, 8},
  };
  for (const auto& p : products) {
    SCOPED_TRACE(p.Suffix);
    const TImage image = ReadImage(Product(p.Suffix));
    EXPECT_EQ(image.Width, p.Width);
    EXPECT_GT(image.Height, 0);
    EXPECT_LE(image.Height, main.Height);
    EXPECT_EQ(image.Channels, p.Channels);
    EXPECT_EQ(image.Depth, p.Depth);
  }
}

// The sent scene's field A, rows 0 .. lines - 1.
std::vector<float> SceneField(const synth::TSynthOptions& options, int lines) {
  // The null picture selects the scene's own content, so the options must not carry a picture
  // either.
  const synth::TScene scene(options.Seed, nullptr, kField, synth::TChannelB::InfraRed);
  std::vector<float> truth(static_cast<size_t>(lines) * kField);
  for (int y = 0; y < lines; ++y) {
    for (int x = 0; x < kField; ++x) truth[static_cast<size_t>(y) * kField + x] = scene.Pixel(x, y, 0);
  }
  return truth;
}

// The correlation of the main image's field A with the scene, over small row offsets (the
// first decoded line may be the first or second sent).
double SceneCorrelation(const TImage& image, const std::vector<float>& truth) {
  // Also the result for an image with no rows to compare, since the NaN from the division never
  // replaces it.
  double best = -1;
  for (int offset = -1; offset <= 2; ++offset) {
    double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    // The bound keeps y + offset inside the truth rows; at the low end the smallest row used is 4
    // - 1 = 3.
    for (int y = 4; y + 4 < image.Height && static_cast<size_t>(y + offset + 1) * kField <= truth.size();
         ++y) {
      for (int x = 0; x < kField; ++x) {
        const double a = image.At(kImageA + x, y), b = truth[static_cast<size_t>(y + offset) * kField + x];
        n += 1, sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
      }
    }
    // Pearson's correlation: gain and offset cancel, so the image's greys need not be brought to
    // the scene's range first.
    best = std::max(best, (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n)));
  }
  return best;
}

// Noise reduction in the whole decode: much closer to the scene in moderate noise, nothing
// lost in little.
TEST_F(Products, NoiseReductionBringsTheMainImageCloserToTheScene) {
  synth::TSynthOptions o;
  o.Duration = 40;
  // 40 s give 80 lines; four more rows leave room for the offsets.
  const std::vector<float> truth = SceneField(o, 84);
  for (const double snr : {7.0, 30.0}) {
    SCOPED_TRACE(snr);
    o.SnrDb = snr;
    Run(o, {"R0"});
    const double off = SceneCorrelation(ReadImage(Output()), truth);
    // Decodes the recording that Run has just written, so only the noise reduction differs. It
    // overwrites the main image, which is why the first correlation is taken before it.
    Decode(TJob{(dir_ / "pass.wav").string(), Output(), {}}, ParseParameters({"R1"}, warnings_), warnings_);
    const double on = SceneCorrelation(ReadImage(Output()), truth);
    if (snr < 10) {
      EXPECT_GT(on, off + 0.05) << off << " " << on;
    } else {
      EXPECT_GE(on, off - 0.0005) << off << " " << on;
    }
  }
}

// A pass built word by word (one envelope sample a word, lines 2080 words apart) whose
// telemetry names a channel in each field: the visible field is bright in its left half and
// dark in its right, the infrared field one grey throughout. So the brightness of the colour
// product across a row says which field it took as the visible one.
struct TNamedFields {
  std::vector<float> Envelope;
  TLineTrack Track;
};

int IdentityWedge(TAvhrrChannel channel) {
  switch (channel) {
    case TAvhrrChannel::Ch1:
      return 1;
    case TAvhrrChannel::Ch2:
      return 2;
    case TAvhrrChannel::Ch3A:
      return 3;
    case TAvhrrChannel::Ch5:
      return 5;
    case TAvhrrChannel::Ch3B:
      return 6;
    default:
      return 4;
  }
}

TNamedFields BuildNamedFields(int lines, TAvhrrChannel a, TAvhrrChannel b, int visible) {
  TNamedFields built;
  built.Envelope.assign(static_cast<size_t>(lines) * apt::kLineWords, 0.3f);
  const TAvhrrChannel named[2] = {a, b};
  const int field_column[2] = {apt::kImageA, apt::kImageB};
  const int telemetry_column[2] = {apt::kTelemetryA, apt::kTelemetryB};
  const int space_column[2] = {apt::kSyncWords, apt::kSyncB + apt::kSyncWords};
  for (int line = 0; line < lines; ++line) {
    float* row = &built.Envelope[static_cast<size_t>(line) * apt::kLineWords];
    const int wedge = line % 128 / 8 + 1;
    for (int f = 0; f < 2; ++f) {
      float level = 0.1f + 0.8f * static_cast<float>(std::min(wedge, 8)) / 8;
      if (wedge == 9) level = 0.1f;
      if (wedge >= 10 && wedge <= 13) level = 0.3f;  // the thermometers
      if (wedge == 14) level = 0.35f;
      if (wedge == 15) level = 0.45f;  // the back scan
      if (wedge == 16) level = 0.1f + 0.8f * static_cast<float>(IdentityWedge(named[f])) / 8;
      std::fill(row + telemetry_column[f], row + telemetry_column[f] + apt::kTelemetryWords, level);
      std::fill(row + space_column[f], row + space_column[f] + apt::kSpaceWords, 0.95f);
      float* field = row + field_column[f];
      for (int x = 0; x < kField; ++x) field[x] = f != visible ? 0.5f : x < kField / 2 ? 0.85f : 0.15f;
    }
    built.Track.Starts.push_back(static_cast<double>(line) * apt::kLineWords);
    built.Track.Lengths.push_back(apt::kLineWords);
  }
  return built;
}

// The mean of R, G and B over columns [first, last) of every row.
double MeanBrightness(const TImage& image, int first, int last) {
  double sum = 0;
  for (int y = 0; y < image.Height; ++y) {
    for (int x = first; x < last; ++x) sum += image.At(x, y, 0) + image.At(x, y, 1) + image.At(x, y, 2);
  }
  return sum / (3.0 * image.Height * (last - first));
}

// The channel identification decides which field is infrared (calibrated, and the colour's
// coldness) and which is visible (the colour's brightness); channel 3A is a day channel beside
// either, 3B a night one.
TEST_F(Products, TheChannelIdentificationDecidesWhichFieldIsVisibleAndWhichInfrared) {
  const struct {
    TAvhrrChannel A, B;
    int Visible;  // 0 A, 1 B; -1: both infrared, no colour
    const char* Calibrated;
  } cases[] = {
      {TAvhrrChannel::Ch2, TAvhrrChannel::Ch4, 0, "calibrated field B as NOAA 19 channel 4"},
      {TAvhrrChannel::Ch4, TAvhrrChannel::Ch2, 1, "calibrated field A as NOAA 19 channel 4"},
      {TAvhrrChannel::Ch3A, TAvhrrChannel::Ch4, 0, "calibrated field B as NOAA 19 channel 4"},
      {TAvhrrChannel::Ch5, TAvhrrChannel::Ch3A, 1, "calibrated field A as NOAA 19 channel 5"},
      {TAvhrrChannel::Ch1, TAvhrrChannel::Ch3B, 0, "calibrated field B as NOAA 19 channel 3B"},
      {TAvhrrChannel::Ch3B, TAvhrrChannel::Ch4, -1, "calibrated field B as NOAA 19 channel 4"},
  };
  const TLevels levels{0.1f, 0.9f, true};
  const TGreyMap map(levels, 1.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ChannelName(c.A)) + " and " + std::string(ChannelName(c.B)));
    const TNamedFields built = BuildNamedFields(2 * 128 + 40, c.A, c.B, std::max(c.Visible, 0));
    const TLinePicture picture(built.Envelope, built.Track, apt::kLineWords);
    const TAptFields fields(picture);
    const std::vector<float> strengths(picture.Lines(), 1.0f);
    std::vector<std::string> warnings;
    TProductResult result =
        WriteAptProducts(Output(), kProductColour | kProductTemperature,
                         {picture, fields, strengths, map, levels, false, "NOAA 19", false}, warnings);
    for (const std::unique_ptr<TAtomicOutput>& output : result.Outputs) output->Commit();
    ASSERT_TRUE(result.Telemetry);
    EXPECT_EQ(result.Telemetry->A.Channel, c.A);
    EXPECT_EQ(result.Telemetry->B.Channel, c.B);
    EXPECT_TRUE(Mentions(result.Notes, c.Calibrated)) << ::testing::PrintToString(result.Notes);
    if (c.Visible < 0) {
      EXPECT_FALSE(fs::exists(Product("-colour.png")));
      EXPECT_TRUE(Mentions(warnings, "-colour.png not written"));
      continue;
    }
    const TImage colour = ReadImage(Product("-colour.png"));
    ASSERT_EQ(colour.Width, kField);
    // Bright cloud on the left, dark sea on the right: the visible field's halves, not the
    // infrared field's one grey.
    EXPECT_GT(MeanBrightness(colour, 20, kField / 2 - 20),
              MeanBrightness(colour, kField / 2 + 20, kField - 20) + 100);
    fs::remove(Product("-colour.png"));
  }
}

TEST_F(Products, WithoutATelemetryFrameThereIsNoCalibration) {
  synth::TSynthOptions o;
  o.Duration = 40;  // under one frame of 64 s
  // Asks for both kinds of product at once: the thermal and temperature images need the
  // calibration and must be refused, while the colour and channel images must still be written.
  const TDecodeReport report = Run(o, {"P:thermal,temperature,colour,channel-a"});
  EXPECT_TRUE(Warned("-thermal.png not written"));
  EXPECT_TRUE(Warned("-temperature.png not written"));
  EXPECT_TRUE(Mentions(report.Notes, "no telemetry frame found"));
  EXPECT_FALSE(fs::exists(Product("-thermal.png")));
  EXPECT_FALSE(fs::exists(Product("-temperature.png")));
  EXPECT_TRUE(fs::exists(Product("-colour.png")));
  EXPECT_TRUE(fs::exists(Product("-channel-a.png")));
  // Nothing temporary is left beside them.
  for (const auto& entry : fs::directory_iterator(dir_.Path())) {
    // A leading dot in the name is taken as the mark of a temporary file.
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
}

}  // namespace
}  // namespace pellmark::decoder
