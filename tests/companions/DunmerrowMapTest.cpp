// dunmerrow's map from end to end: a recording of a real orbit's pass over the rendered
// Earth, named by its minute only, with element sets from a file; the year from a folder or
// from the file's time; and no map, with the reason, when something it needs is missing.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "companions/CompanionSupport.hpp"
#include "maps/MapData.hpp"
#include "maps/OrbitPosition.hpp"
#include "orbit/ElementSet.hpp"
#include "support/ElementSets.hpp"
#include "support/ImageFiles.hpp"
#include "support/ScopedTz.hpp"
#include "support/TempDir.hpp"
#include "synth/Earth.hpp"

namespace pellmark::test {
namespace {

namespace fs = std::filesystem;

using test::kNoaa19Line1;
using test::kNoaa19Line2;

class DunmerrowMap : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUENMOOR_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    ::setenv("QUENMOOR_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
    WriteFile(dir_ / "noaa.tle", test::kNoaa19Elements);
  }

  // A recording of `lines` lines from `start` (Unix seconds), written to path.
  static void Record(const fs::path& path, double start, int lines) {
    static const maps::TMapData data = maps::LoadMapData(maps::kDefaultDataFolder, 'l');
    const orbit::TElementSet set = orbit::ParseElementSet(kNoaa19Line1, kNoaa19Line2, "NOAA 19");
    const synth::TEarthPictures earth =
        synth::RenderEarth(*data.Land, maps::OrbitPosition(set), start, lines + 4, 3);
    synth::TSynthOptions options;
    options.Duration = lines / 2.0;
    options.SnrDb = 15;
    options.Picture = &earth.Visible;
    options.PictureB = &earth.Infrared;
    fs::create_directories(path.parent_path());
    WriteRecording(path, options);
  }

  static void SetModified(const fs::path& path, double unix) {
    const timeval times[2] = {{static_cast<time_t>(unix), 0}, {static_cast<time_t>(unix), 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
  }

  static double Offset(const std::string& out) {
    const size_t at = out.find("offset ");
    return at == std::string::npos ? 999 : std::atof(out.c_str() + at + 7);
  }

  TempDir dir_;
};

TEST_F(DunmerrowMap, FindsTheSecondOfTheStartAndWritesBothMapFilesEachWay) {
  struct TCase {
    const char* Name;
    const char* Folder;  // a year folder, or none (then the file's time gives the year)
    const char* Parameters;
    double TrueStart;  // 2024-03-01, UTC
    double NameMinute;
  };
  constexpr double kDay = 1709251200;  // 2024-03-01 00:00 UTC
  const TCase cases[] = {
      {"03010914", "2024", "S M:NOAA19", kDay + 9 * 3600 + 14 * 60 + 23, kDay + 9 * 3600 + 14 * 60},
      {"03011858", "plain", "N M:NOAA19", kDay + 18 * 3600 + 58 * 60 + 41, kDay + 18 * 3600 + 58 * 60},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path wav = dir_ / c.Folder / (std::string(c.Name) + ".wav");
    Record(wav, c.TrueStart, 240);
    SetModified(wav, c.TrueStart + 120 + 3600);  // an hour late: the fallback would be far off
    const fs::path png = dir_ / "out" / (std::string(c.Name) + ".png");
    fs::create_directories(png.parent_path());
    const TProgramRun run = RunDunmerrow({"--tle", (dir_ / "noaa.tle").string(), "--map-resolution", "l",
                                          wav.string(), png.string(), c.Parameters});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("placed by land and sea"), std::string::npos) << run.Out;
    EXPECT_NEAR(Offset(run.Out), c.TrueStart - c.NameMinute, 1.0) << run.Out;
    const TGrey picture = ReadPng(png);
    const image::TImage map = ReadImageFile(dir_ / "out" / (std::string(c.Name) + "-map.png"));
    EXPECT_EQ(map.Width, 2080);
    EXPECT_EQ(map.Height, picture.Height);
    EXPECT_EQ(map.Channels, 3);
    const image::TImage overlay = ReadImageFile(dir_ / "out" / (std::string(c.Name) + "-map-overlay.png"));
    EXPECT_EQ(overlay.Channels, 4);
    EXPECT_EQ(overlay.Height, picture.Height);
  }
}

TEST_F(DunmerrowMap, NoMapAndTheReasonWhenSomethingIsMissing) {
  const fs::path wav = dir_ / "2024" / "03010914.wav";
  Record(wav, 1709251200 + 9 * 3600 + 14 * 60 + 23, 40);
  struct TCase {
    std::vector<std::string> Args;
    const char* Reason;
  };
  const std::string tle = (dir_ / "noaa.tle").string();
  const TCase cases[] = {
      {{"--tle", tle, wav.string(), (dir_ / "a.png").string(), "S"}, "the satellite is not known"},
      {{wav.string(), (dir_ / "b.png").string(), "S M:NOAA19"}, "no element files"},
      {{"--tle", tle, wav.string(), (dir_ / "c.png").string(), "S M:NOAA15"}, "no element set for NOAA 15"},
  };
  for (const TCase& c : cases) {
    const TProgramRun run = RunDunmerrow(c.Args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Err.find(c.Reason), std::string::npos) << run.Err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "a-map.png"));
  EXPECT_TRUE(fs::exists(dir_ / "a.png"));
  // --no-map says nothing and writes none.
  const TProgramRun quiet = RunDunmerrow({"--no-map", wav.string(), (dir_ / "d.png").string(), "S M:NOAA19"});
  EXPECT_EQ(quiet.Err.find("no map"), std::string::npos) << quiet.Err;
  EXPECT_EQ(RunDunmerrow({"--year", "19", wav.string(), (dir_ / "e.png").string()}).ExitCode, 2);
}

// The synthesiser's own command line records the pass; the year is given by hand, as neither
// the folder nor the file's time (2020) tells it.
TEST_F(DunmerrowMap, TheYearByHandAndARecordingFromTheSynthesisersCommandLine) {
  const fs::path folder = dir_ / "plain";
  const TProcessRun synth =
      RunProcess({{PELLMARK_SYNTH_EXE, "--class", "noaa", "--time", "03010914", "--out", folder.string(),
                   "--duration", "90", "--earth", (dir_ / "noaa.tle").string(), "--start",
                   "2024-03-01T09:14:41", "--cloud", "--snr", "20"},
                  {},
                  {}});
  ASSERT_EQ(synth.ExitCode, 0) << synth.Err;
  const fs::path wav = folder / "03010914.wav";
  SetModified(wav, 1580000000);  // January 2020
  const std::string tle = (dir_ / "noaa.tle").string();
  const TProgramRun run = RunDunmerrow({"--tle", tle, "--year", "2024", "--map-resolution", "l", wav.string(),
                                        (dir_ / "y.png").string(), "S M:NOAA19"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NEAR(Offset(run.Out), 41.0, 1.0) << run.Out;
  // Refused by the synthesiser: an Earth without its start, or with another class.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{PELLMARK_SYNTH_EXE, "--class", "noaa", "--output", "x.wav", "--earth", tle},
        std::vector<std::string>{PELLMARK_SYNTH_EXE, "--class", "meteor", "--output", "x.wav", "--earth", tle,
                                 "--start", "2024-03-01T09:14:41"},
        std::vector<std::string>{PELLMARK_SYNTH_EXE, "--class", "noaa", "--output", "x.wav", "--earth", tle,
                                 "--start", "2024-03-01 late"}})
    EXPECT_EQ(RunProcess({args, {}, dir_.Path()}).ExitCode, 2) << args[3];
}

// Started by Pellmark for a NOAA 19 pass, the decoder gets no M:<model> (the parameter string
// names NOAA 12, 14 and 15 only): the tracker's pass list names the satellite.
TEST_F(DunmerrowMap, TheSatelliteOfThePassInTheTrackersPassList) {
  const fs::path wav = dir_ / "2024" / "03010914.wav";
  Record(wav, 1709251200 + 9 * 3600 + 14 * 60 + 23, 120);
  WriteFile(dir_ / "results" / "PassList.txt", "202403010840 S 12 METEOR 3-05\n202403010904 S 16 NOAA 19\n");
  WriteFile(dir_ / "registry.reg",
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\Orbelin]\n\"ResultsPath\"=\"" +
                (dir_ / "results").string() + "/\"\n");
  const TProgramRun run = RunDunmerrow({"--tle", (dir_ / "noaa.tle").string(), "--map-resolution", "l",
                                        wav.string(), (dir_ / "p.png").string(), "S"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Err.find("the satellite, NOAA 19, is the tracker's pass list's"), std::string::npos)
      << run.Err;
  EXPECT_NEAR(Offset(run.Out), 23.0, 1.0) << run.Out;
}

// "Use local time" on: the name is the station's local minute, two hours east of UTC here.
// Started as the batch run starts it (one argument, no M:<model> for NOAA 19, the tracker's
// element files and pass list from the settings store), the decoder reads the name in the
// same zone as the run that matched it, finds the pass and places the map at the true start.
TEST_F(DunmerrowMap, ALocalTimeNameWithTheSettingOnIsReadInTheStationsZone) {
  const ScopedTz tz("XST-2");
  const fs::path wav = dir_ / "2024" / "03011114.wav";  // 09:14 UTC
  Record(wav, 1709251200 + 9 * 3600 + 14 * 60 + 23, 120);
  WriteFile(dir_ / "results" / "PassList.txt", "202403010840 S 12 METEOR 3-05\n202403010904 S 16 NOAA 19\n");
  const std::string store =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\Orbelin]\n\"ResultsPath\"=\"" +
      (dir_ / "results").string() + "/\"\n\"ElementFileCount\"=dword:00000001\n\"ElementFile1\"=\"" +
      (dir_ / "noaa.tle").string() + "\"\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\pellmark]\n";
  const std::string png = (dir_ / "out" / "03011114.png").string();
  fs::create_directories(dir_ / "out");
  WriteFile(dir_ / "registry.reg", store + "\"UseLocalTime\"=dword:00000001\n");
  const TProgramRun run = RunDunmerrow({wav.string() + " " + png + " S"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Err.find("the satellite, NOAA 19, is the tracker's pass list's"), std::string::npos)
      << run.Err;
  EXPECT_NE(run.Out.find("placed by land and sea"), std::string::npos) << run.Out;
  EXPECT_NEAR(Offset(run.Out), 23.0, 1.0) << run.Out;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "03011114-map.png"));

  // With the setting off the same name is 11:14 UTC, when no pass of the list was in progress.
  fs::remove(png);
  WriteFile(dir_ / "registry.reg", store + "\"UseLocalTime\"=dword:00000000\n");
  const TProgramRun utc = RunDunmerrow({"--overwrite", wav.string() + " " + png + " S"});
  ASSERT_EQ(utc.ExitCode, 0) << utc.Err;
  EXPECT_NE(utc.Err.find("no map: the satellite is not known"), std::string::npos) << utc.Err;
}

// The same from the batch run itself: "Use local time" on, the zone two hours east, the
// recording named by its local minute. The run matches it to the NOAA 19 pass and starts the
// decoder, which finds the same pass for its satellite and places the map.
TEST_F(DunmerrowMap, TheBatchRunsDecoderPlacesTheMapOfALocalTimeName) {
  const ScopedTz tz("XST-2");
  const fs::path source = dir_ / "recordings", dest = dir_ / "images", results = dir_ / "results";
  const fs::path wav = source / "03011114.wav";  // 09:14 UTC
  Record(wav, 1709251200 + 9 * 3600 + 14 * 60 + 23, 124);
  SetModified(wav, 1709251200 + 9 * 3600 + 16 * 60);  // of 2024, as no year folder says
  fs::create_directories(dest);
  WriteFile(results / "PassList.txt", "202403010840 S 12 METEOR 3-05\n202403010904 S 16 NOAA 19\n");
  WriteFile(dir_ / "registry.reg",
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\App Paths]\n\"Dunmerrow\"=\"" DUNMERROW_EXE
            "\"\n\"Orbelin\"=\"" ORBELIN_EXE
            "\"\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\Orbelin]\n\"ResultsPath\"=\"" +
                results.string() + "/\"\n\"ElementFileCount\"=dword:00000001\n\"ElementFile1\"=\"" +
                (dir_ / "noaa.tle").string() +
                "\"\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\pellmark]\n\"UseLocalTime\"=dword:00000001\n");
  const TProcessRun run =
      RunProcess({{PELLMARK_EXE, "--batch", "--source", source.string(), "--dest", dest.string()},
                  {{"LC_ALL", "C"}},
                  {}});
  ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("  Pass details found: 03010904, NOAA 19, Southbound, 16 minutes."),
            std::string::npos)
      << run.Out;
  EXPECT_TRUE(fs::exists(dest / "03011114.png")) << run.Out << run.Err;
  EXPECT_TRUE(fs::exists(dest / "03011114-map.png")) << run.Out << run.Err;
  EXPECT_TRUE(fs::exists(dest / "03011114-map-overlay.png"));
}

TEST_F(DunmerrowMap, MapFilesThereAlreadyAreKeptWithoutOverwrite) {
  const fs::path wav = dir_ / "2024" / "03010914.wav";
  Record(wav, 1709251200 + 9 * 3600 + 14 * 60 + 23, 60);
  const std::string tle = (dir_ / "noaa.tle").string(), png = (dir_ / "03010914.png").string();
  ASSERT_EQ(RunDunmerrow({"--tle", tle, wav.string(), png, "S M:NOAA19"}).ExitCode, 0);
  WriteFile(dir_ / "03010914-map.png", "mine");
  fs::remove(png);
  const TProgramRun kept = RunDunmerrow({"--tle", tle, wav.string(), png, "S M:NOAA19"});
  EXPECT_EQ(kept.ExitCode, 0) << kept.Err;
  EXPECT_NE(kept.Err.find("is there already and is kept"), std::string::npos) << kept.Err;
  EXPECT_EQ(ReadFile(dir_ / "03010914-map.png"), "mine");
  EXPECT_TRUE(fs::exists(png));
  ASSERT_EQ(RunDunmerrow({"--overwrite", "--tle", tle, wav.string(), png, "S M:NOAA19"}).ExitCode, 0);
  EXPECT_NE(ReadFile(dir_ / "03010914-map.png"), "mine");
}

}  // namespace
}  // namespace pellmark::test
