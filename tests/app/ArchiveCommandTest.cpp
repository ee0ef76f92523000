// `pellmark archive` as a user or a job engine runs it: a separate process with its own
// settings store, its report, its gallery, its exit status.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/Gallery.hpp"
#include "archive/Shard.hpp"
#include "maps/Footprint.hpp"
#include "maps/GeoTiff.hpp"
#include "maps/MapData.hpp"
#include "maps/OrbitPosition.hpp"
#include "orbit/ElementSet.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/DecoderLock.hpp"
#include "platform/RunLock.hpp"
#include "support/ElementSets.hpp"
#include "support/ImageFiles.hpp"
#include "support/RunProcess.hpp"
#include "support/ScopedEnv.hpp"
#include "support/TempDir.hpp"
#include "support/WaitUntil.hpp"
#include "synth/Earth.hpp"
#include "synth/Synth.hpp"

namespace pellmark::app {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;
namespace fs = std::filesystem;

constexpr const char kPython[] = "/usr/bin/python3";

class ArchiveCommand : public ::testing::Test {
 protected:
  ArchiveCommand() {
    fs::create_directories(Source());
    env_["QUENMOOR_REGISTRY"] = (dir_ / "registry.reg").string();
    env_["QUENMOOR_RUNTIME_DIR"] = (dir_ / "runtime").string();
    env_["LC_ALL"] = "C";
    test::WriteFile(PassList(), "06151230 N 15 NOAA 15\n06151405 S 12 METEOR 3-5\n");
  }

  fs::path Source() const { return dir_ / "src"; }
  fs::path Dest() const { return dir_ / "out"; }
  std::string PassList() const { return (dir_ / "passes.txt").string(); }

  // A synthesised NOAA (or other) recording in the source folder; one minute by default.
  std::string Write(const std::string& name, synth::TSynthClass c = synth::TSynthClass::NOAA,
                    uint64_t seed = 1, double seconds = 60) {
    synth::TSynthOptions options;
    options.Class = c;
    options.Seed = seed;
    options.Duration = seconds;
    synth::WriteWave(Source() / name, synth::Synthesise(options));
    return (Source() / name).string();
  }

  test::TProcess Archive(std::vector<std::string> args) const {
    args.insert(args.begin(), {PELLMARK_EXE, "archive"});
    return test::TProcess{std::move(args), env_, {}};
  }
  std::vector<std::string> Basic(const fs::path& dest) const {
    return {"--source", Source().string(), "--dest", dest.string(), "--pass-list", PassList()};
  }
  test::TProcessRun Run(std::vector<std::string> args) const {
    return test::RunProcess(Archive(std::move(args)));
  }

  // A Python check over files, its output lines; fails the test when Python does.
  static std::vector<std::string> Python(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kPython, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    const test::TProcessRun run = test::RunProcess(test::TProcess{argv, {}, {}});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return test::SplitLines(run.Out);
  }

  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) names.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir_;
  std::map<std::string, std::string> env_;
};

// The tracker's station and element sets: with no pass list at all the passes of the year are
// predicted; with a list, a recording that none of its lines matches takes the predicted pass.
TEST_F(ArchiveCommand, TheTrackersElementSetsPredictPasses) {
  const fs::path elements = test::WriteFile(dir_ / "weather.txt", test::kNoaa19Elements);
  test::WriteFile(dir_ / "registry.reg",
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\Orbelin]\n"
                  "\"StationLatitude\"=\"40.7\"\n\"StationLongitude\"=\"-74\"\n\"StationHeight\"=\"10\"\n"
                  "\"MinElevation\"=\"5\"\n\"ElementFileCount\"=dword:00000001\n\"ElementFile1\"=\"" +
                      elements.string() + "\"\n");
  fs::create_directories(Source() / "2024");
  const std::string recording = Write("2024/03011238.wav");
  const test::TProcessRun predicted =
      Run({"--source", Source().string(), "--dest", Dest().string(), "--recursive", "--dry-run"});
  EXPECT_EQ(predicted.ExitCode, 0) << predicted.Err;
  EXPECT_THAT(predicted.Err,
              HasSubstr("no pass list: the passes are predicted from the tracker's element sets"));
  EXPECT_THAT(predicted.Err, HasSubstr("would decode: " + recording + "\n"));

  // A list whose days cover the recording's (the day range still vets names) but has no pass then.
  const std::string gaps =
      test::WriteFile(dir_ / "gaps.txt", "02011200 N 15 NOAA 15\n04011200 N 15 NOAA 15\n");
  const test::TProcessRun listed = Run({"--source", Source().string(), "--dest", Dest().string(),
                                        "--recursive", "--dry-run", "--pass-list", gaps});
  EXPECT_EQ(listed.ExitCode, 0) << listed.Err;
  EXPECT_THAT(listed.Err, HasSubstr("would decode: " + recording +
                                    " (pass predicted from the element sets: NOAA 19 03011235, 10 min)\n"));
}

// --maps: a NOAA 19 pass over the rendered Earth, named by its minute only and started 23 s
// later, gets both map files placed at its true start (the file's time, an hour late, would
// put it far off); the satellite is the pass list's. Without element files the run refuses.
TEST_F(ArchiveCommand, WithMapsANoaaPictureGetsItsMapPlacedAtItsTrueStart) {
  constexpr double kTrueStart = 1709251200 + 9 * 3600 + 14 * 60 + 23;  // 2024-03-01 09:14:23 UTC
  const maps::TMapData data = maps::LoadMapData(maps::kDefaultDataFolder, 'l');
  const synth::TEarthPictures earth = synth::RenderEarth(
      *data.Land,
      maps::OrbitPosition(orbit::ParseElementSet(test::kNoaa19Line1, test::kNoaa19Line2, "NOAA 19")),
      kTrueStart, 244, 3);
  synth::TSynthOptions options;
  options.Duration = 120;
  options.SnrDb = 15;
  options.Picture = &earth.Visible;
  options.PictureB = &earth.Infrared;
  fs::create_directories(Source() / "2024");
  const fs::path recording = Source() / "2024" / "03010914.wav";
  synth::WriteWave(recording, synth::Synthesise(options));
  const timeval late[2] = {{static_cast<time_t>(kTrueStart) + 3720, 0},
                           {static_cast<time_t>(kTrueStart) + 3720, 0}};
  ASSERT_EQ(::utimes(recording.c_str(), late), 0);
  const std::string passes =
      test::WriteFile(dir_ / "2024 passes.txt", "202403010910 S 15 NOAA 19\n").string();
  const std::vector<std::string> args = {"--source",    Source().string(), "--dest", Dest().string(),
                                         "--recursive", "--pass-list",     passes,   "--maps"};

  const test::TProcessRun refused = Run(args);
  EXPECT_EQ(refused.ExitCode, 2);
  EXPECT_THAT(refused.Err,
              HasSubstr("--maps needs the tracker's element files: set them with orbelin --tle"));
  EXPECT_FALSE(fs::exists(Dest()));

  const fs::path elements = test::WriteFile(dir_ / "weather.txt", test::kNoaa19Elements);
  test::WriteFile(dir_ / "registry.reg",
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\Orbelin]\n"
                  "\"ElementFileCount\"=dword:00000001\n\"ElementFile1\"=\"" +
                      elements.string() + "\"\n");
  const fs::path report = dir_ / "report.json";
  std::vector<std::string> with_report = args;
  with_report.insert(with_report.end(),
                     {"--report", report.string(), "--gallery", (dir_ / "gallery").string()});
  const test::TProcessRun run = Run(with_report);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;

  // The gallery's footprint of the pass lies where the pass was placed, not where the name's
  // minute puts it (23 s, some 150 km, earlier): it holds the ground seen by the first and the
  // last line at the true start, a little inside either edge.
  const std::vector<std::string> cards = test::SplitLines(test::ReadFile(dir_ / "gallery" / "cards.tsv"));
  ASSERT_EQ(cards.size(), 1u);
  const std::optional<archive::TGalleryCard> card = archive::ParseCardLine(cards[0]);
  ASSERT_TRUE(card);
  ASSERT_GT(card->Footprint.size(), 10u);
  const maps::TAptGeometry truth(
      maps::OrbitPosition(orbit::ParseElementSet(test::kNoaa19Line1, test::kNoaa19Line2, "NOAA 19")),
      kTrueStart, 240, 0);
  const auto holds = [&outline = card->Footprint](maps::TLonLat p) {
    bool inside = false;
    for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
      const maps::TLonLat a = outline[i], b = outline[j];
      if ((a.Lat > p.Lat) != (b.Lat > p.Lat) &&
          p.Lon < a.Lon + (p.Lat - a.Lat) * (b.Lon - a.Lon) / (b.Lat - a.Lat))
        inside = !inside;
    }
    return inside;
  };
  for (const double line : {12.0, 228.0})
    for (const double word : {40.0, 454.0, 868.0}) {
      const std::optional<maps::TLonLat> seen = truth.Forward(line, word);
      ASSERT_TRUE(seen);
      EXPECT_TRUE(holds(*seen)) << line << " " << word << " " << archive::CardLine(*card);
    }
  const fs::path image = Dest() / "2024" / "03010914.png";
  EXPECT_TRUE(fs::exists(image));
  EXPECT_TRUE(fs::exists(Dest() / "2024" / "03010914-map.png"));
  EXPECT_TRUE(fs::exists(Dest() / "2024" / "03010914-map-overlay.png"));
  const std::string line = test::ReadFile(report);
  EXPECT_THAT(line, HasSubstr("\"" + (Dest() / "2024" / "03010914-map-overlay.png").string() + "\""));
  const std::smatch found = [&] {
    std::smatch m;
    std::regex_search(line, m, std::regex("map: placed by land and sea: offset \\+([0-9.]+) s"));
    return m;
  }();
  ASSERT_FALSE(found.empty()) << line;
  EXPECT_NEAR(std::stod(found[1].str()), 23.0, 1.0) << line;

  // Maps made again for a picture that is there: --redo replaces them like the image.
  const fs::path map = Dest() / "2024" / "03010914-map.png";
  test::WriteFile(map, "a map of an earlier placement");
  with_report.push_back("--redo");
  const test::TProcessRun redo = Run(with_report);
  ASSERT_EQ(redo.ExitCode, 0) << redo.Err;
  EXPECT_EQ(test::ReadFile(map).substr(1, 3), "PNG");
  const std::string redone = test::SplitLines(test::ReadFile(report)).back();
  EXPECT_THAT(redone, HasSubstr("\"replaced\":[\"" + image.string() + "\",\"" + map.string() + "\",\"" +
                                (Dest() / "2024" / "03010914-map-overlay.png").string() + "\"]"));

  // --mosaic day over the pictures decoded before: each gets its projected files (its picture
  // kept) and the day its mosaic.
  std::vector<std::string> mosaic = args;
  mosaic.insert(mosaic.end(), {"--mosaic", "day"});
  const test::TProcessRun mosaicked = Run(mosaic);
  ASSERT_EQ(mosaicked.ExitCode, 0) << mosaicked.Err;
  EXPECT_THAT(mosaicked.Err, HasSubstr("completed 1 (missing maps or products made)"));
  EXPECT_TRUE(fs::exists(Dest() / "2024" / "03010914-scan.tif"));
  EXPECT_THAT(mosaicked.Err, HasSubstr("mosaics: 1 day, 1 composed anew, 5 files written in " +
                                       (Dest() / "mosaics").string()));
  const fs::path day = Dest() / "mosaics" / "2024-03-01-channel-a.png";
  EXPECT_GT(test::ReadImageFile(day).Width, 100);
  EXPECT_EQ(test::ReadImageFile(Dest() / "mosaics" / "2024-03-01-map-overlay.png").Channels, 4);
}

TEST_F(ArchiveCommand, WithProjectEachPlacedPictureGetsItsGeoTiffsListedInTheReportAndTheGallery) {
  constexpr double kTrueStart = 1709251200 + 9 * 3600 + 14 * 60 + 23;  // 2024-03-01 09:14:23 UTC
  const maps::TMapData data = maps::LoadMapData(maps::kDefaultDataFolder, 'l');
  const synth::TEarthPictures earth = synth::RenderEarth(
      *data.Land,
      maps::OrbitPosition(orbit::ParseElementSet(test::kNoaa19Line1, test::kNoaa19Line2, "NOAA 19")),
      kTrueStart, 244, 3);
  synth::TSynthOptions options;
  options.Duration = 120;
  options.SnrDb = 20;
  options.Picture = &earth.Visible;
  options.PictureB = &earth.Infrared;
  fs::create_directories(Source() / "2024");
  synth::WriteWave(Source() / "2024" / "03010914.wav", synth::Synthesise(options));
  const std::string passes =
      test::WriteFile(dir_ / "2024 passes.txt", "202403010910 S 15 NOAA 19\n").string();
  const fs::path report = dir_ / "report.json";
  const std::vector<std::string> args = {"--source",    Source().string(),
                                         "--dest",      Dest().string(),
                                         "--recursive", "--pass-list",
                                         passes,        "--project",
                                         "--report",    report.string(),
                                         "--gallery",   (dir_ / "gallery").string(),
                                         "--products",  "channels,temperature,mcir"};

  // --project is placed as the map is, so it needs the same element files.
  const test::TProcessRun refused = Run(args);
  EXPECT_EQ(refused.ExitCode, 2);
  EXPECT_THAT(refused.Err, HasSubstr("--project needs the tracker's element files"));
  const fs::path elements = test::WriteFile(dir_ / "weather.txt", test::kNoaa19Elements);
  test::WriteFile(dir_ / "registry.reg",
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\Orbelin]\n"
                  "\"ElementFileCount\"=dword:00000001\n\"ElementFile1\"=\"" +
                      elements.string() + "\"\n");

  const test::TProcessRun run = Run(args);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const fs::path folder = Dest() / "2024";
  const std::string line = test::ReadFile(report);
  const std::vector<std::string> projected = {"03010914-channel-a.tif", "03010914-channel-b.tif",
                                              "03010914-temperature.tif", "03010914-mcir.tif"};
  for (const std::string& name : projected) {
    EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_THAT(line, HasSubstr("\"" + (folder / name).string() + "\"")) << name;
  }
  EXPECT_TRUE(fs::exists(folder / "03010914-map.png"));
  EXPECT_TRUE(fs::exists(folder / "03010914-mcir.png"));
  // Products not asked for have no file.
  EXPECT_FALSE(fs::exists(folder / "03010914-colour.tif"));
  EXPECT_FALSE(fs::exists(folder / "03010914-thermal.tif"));
  // Read back as a GIS would: on the grid, with the pass's facts.
  const maps::TGeoRaster kelvin = maps::ReadGeoTiff((folder / "03010914-temperature.tif").string());
  EXPECT_EQ(kelvin.Kind, maps::TCellKind::ckFloat32);
  EXPECT_GT(kelvin.Grid.Width, 100);
  EXPECT_GT(kelvin.Grid.North, 30);
  EXPECT_LT(kelvin.Grid.North, 70);
  EXPECT_EQ(maps::MetadataValue(kelvin.Metadata, "SATELLITE"), "NOAA 19");
  EXPECT_EQ(maps::MetadataValue(kelvin.Metadata, "UNIT"), "K");
  const maps::TGeoRaster mcir = maps::ReadGeoTiff((folder / "03010914-mcir.tif").string());
  EXPECT_EQ(mcir.Bands.size(), 3u);
  EXPECT_EQ(mcir.Grid.Width, kelvin.Grid.Width);
  // The gallery's card links each of them by what it is.
  const std::string page = test::ReadFile(dir_ / "gallery" / "index.html");
  for (const char* label : {"channel-a GeoTIFF", "channel-b GeoTIFF", "temperature GeoTIFF", "mcir GeoTIFF"})
    EXPECT_THAT(page, HasSubstr(label)) << label;
  EXPECT_THAT(page, HasSubstr("03010914-channel-b.tif"));

  // A picture there without a channel's file gets it; the rest stays as it is.
  const fs::path lost = folder / "03010914-channel-b.tif";
  fs::remove(lost);
  const auto written = fs::last_write_time(folder / "03010914-mcir.tif");
  const test::TProcessRun again = Run(args);
  ASSERT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_TRUE(fs::exists(lost));
  EXPECT_EQ(fs::last_write_time(folder / "03010914-mcir.tif"), written);
  EXPECT_THAT(test::SplitLines(test::ReadFile(report)).back(),
              HasSubstr("made the missing 03010914-channel-b.tif"));
}

TEST_F(ArchiveCommand, HelpAndUsageErrors) {
  const test::TProcessRun help = Run({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_THAT(help.Out, AllOf(HasSubstr("--shard I/N"), HasSubstr("Exit status"), HasSubstr("130")));

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::string source = Source().string();
  const Case cases[] = {
      {{"--bogus"}, "unknown argument '--bogus'"},
      {{"--dest", "x"}, "no source folder"},
      {{"--source", source}, "no destination folder"},
      {{"--source", (dir_ / "none").string(), "--dest", "x"}, "is not a folder"},
      {{"--source", source, "--dest", PassList()}, "--dest: "},
      {{"--source", source, "--dest", "x", "--jobs", "0"}, "--jobs wants a whole number from 1"},
      {{"--source", source, "--dest", "x", "--jobs=two"}, "--jobs wants"},
      {{"--source", source, "--dest", "x", "--shard", "4/3"}, "--shard wants I/N"},
      {{"--source", source, "--dest", "x", "--pass-list", (dir_ / "none.txt").string()}, "is not a file"},
      {{"--source", source, "--dest", "x", "--report"}, "--report wants a value"},
      {{"--source", source, "--dest", "x", "--products", "thermal,bogus"},
       "--products: 'bogus' is not a product; the known ones are channel-a, channel-b, eq, thermal, "
       "temperature, colour, mcir, channels, all, none"},
      {{"--source", source, "--dest", "x", "--products=,"}, "--products wants a list of products"},
      {{"--source", source, "--dest", "x", "--mosaic", "week"}, "--mosaic wants 'day', not 'week'"},
      // Without --pass-list the tracker's list is used, and no tracker is registered here.
      {{"--source", source, "--dest", (dir_ / "x").string()}, "no pass list"},
  };
  for (const Case& c : cases) {
    const test::TProcessRun run = Run(c.args);
    EXPECT_EQ(run.ExitCode, 2) << c.message;
    EXPECT_THAT(run.Err, HasSubstr(c.message));
  }
  // A destination that cannot take a file stops the run before it starts.
  const test::TProcessRun unwritable =
      Run({"--source", source, "--dest", "/proc/self/archive", "--pass-list", PassList()});
  EXPECT_EQ(unwritable.ExitCode, 1);
  EXPECT_THAT(unwritable.Err, HasSubstr("cannot make the destination folder '/proc/self/archive'"));
  test::WriteFile(dir_ / "bad.txt", "06151230 N 1x NOAA 15\n");
  const test::TProcessRun bad =
      Run({"--source", source, "--dest", Dest().string(), "--pass-list", (dir_ / "bad.txt").string()});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_THAT(bad.Err, HasSubstr("bad.txt, line 1: '1X' is not a valid whole number"));
}

// The run lock the batch run takes: held exclusively by another run, it keeps the archive out;
// held shared by another shard of the same archive, it keeps out only a whole-archive run.
TEST_F(ArchiveCommand, TheRunLockKeepsABatchRunAndTheArchiveApartButLetsShardsShare) {
  Write("06151235.wav");
  fs::create_directories(Dest());
  const test::ScopedEnv runtime("QUENMOOR_RUNTIME_DIR", env_["QUENMOOR_RUNTIME_DIR"].c_str());
  std::vector<std::string> sharded = Basic(Dest());
  sharded.insert(sharded.end(), {"--shard", "1/2", "--dry-run"});
  std::vector<std::string> whole = Basic(Dest());
  whole.push_back("--dry-run");
  {
    const platform::TRunLock batch = platform::TRunLock::TryAcquire(Source(), Dest());
    ASSERT_TRUE(batch.Held()) << batch.Refusal();
    for (const auto& args : {sharded, whole}) {
      const test::TProcessRun run = Run(args);
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_THAT(run.Err,
                  HasSubstr("another run (process " + std::to_string(::getpid()) + ") is working on"));
    }
  }
  const platform::TRunLock other_shard =
      platform::TRunLock::TryAcquire(Source(), Dest(), platform::TRunLock::TMode::rmShared);
  ASSERT_TRUE(other_shard.Held()) << other_shard.Refusal();
  EXPECT_EQ(Run(sharded).ExitCode, 0);
  EXPECT_EQ(Run(whole).ExitCode, 1);
}

// Names that could break a JSON line or run script in the gallery, and a recording that fails.
TEST_F(ArchiveCommand, HostileNamesStayIntactInTheReportAndInertInTheGalleryAndAFailureExitsThree) {
  const std::string hostile = "06151235 \"<img src=x onerror=alert(1)>\" & \\ \n\xff.wav";
  Write(hostile);
  Write("06151410 meteor.wav", synth::TSynthClass::Meteor);
  const std::string cut = Write("06151236 cut.wav", synth::TSynthClass::NOAA, 1, 120);
  fs::resize_file(cut, 1400000);  // the header promises 120 s, the file holds 63: decoded, with a note
  test::WriteFile(Source() / "06151237 small.wav", "RIFF");
  // A folder where the image would go: that recording fails, and only that one.
  const std::string blocked = Write("06151238 blocked.wav");
  fs::create_directories(Dest() / "06151238 blocked.png" / "keep");

  const fs::path report = dir_ / "report.jsonl";
  std::vector<std::string> args = Basic(Dest());
  args.insert(args.end(), {"--report", report.string(), "--gallery", (dir_ / "gallery").string()});

  const test::TProcessRun run = Run(args);
  EXPECT_EQ(run.ExitCode, 3) << run.Err;
  EXPECT_THAT(
      run.Err,
      HasSubstr("decoded 3, already done 0, skipped 1 (Too small 1), failed 1; 5 of 5 recordings in"));
  EXPECT_THAT(run.Err, HasSubstr("failed: " + blocked));

  // Every line is JSON; the paths come back byte for byte; the fields are all there.
  const std::vector<std::string> lines = Python(
      "import json,os,sys\n"
      "names=set(os.listdir(os.fsencode(sys.argv[2])))\n"
      "for line in open(sys.argv[1],encoding='utf-8',errors='surrogateescape'):\n"
      "  r=json.loads(line)\n"
      "  b=os.fsencode(r['path'])\n"
      "  assert os.path.basename(b) in names, b\n"
      "  keys=['path','size','class','pass_id','satellite','direction','parameters','outputs','status',"
      "'reason','analysis_ms','decode_ms']\n"
      "  assert all(k in r for k in keys), r\n"
      "  print(r['status'], r['class'], r['satellite'], r['direction'], len(r['outputs']))\n",
      {report.string(), Source().string()});
  EXPECT_THAT(lines, UnorderedElementsAreArray(
                         {"decoded NOAA NOAA 15 northbound 1", "decoded NOAA NOAA 15 northbound 1",
                          "decoded Meteor METEOR 3-5 "
                          "southbound 1",
                          "failed NOAA NOAA 15 northbound 0", "skipped None None None 0"}));
  EXPECT_TRUE(fs::is_regular_file(Dest() / (hostile.substr(0, hostile.size() - 4) + ".png")));

  const std::string page = test::ReadFile(dir_ / "gallery" / "index.html");
  EXPECT_THAT(page, Not(HasSubstr("<img src=x")));
  // The name is in the cards' data, where no '<' can end the script element holding it.
  EXPECT_THAT(page, HasSubstr("\\u003cimg src=x onerror=alert(1)\\u003e"));
}

// --products replaces the products the stored parameters name, for the run; --redo decodes a
// recording whose image is there again, replacing (each by a new file, never in place) only
// the files the decoder writes for it, and the report names them. A file of the user's that
// shares the recording's name as a prefix stays byte for byte.
TEST_F(ArchiveCommand, ProductsAndRedoReplaceOnlyTheDecodersOwnFiles) {
  Write("06151235.wav");
  test::WriteFile(dir_ / "registry.reg", R"(REGEDIT4

[HKEY_CURRENT_USER\Software\Quenmoor\pellmark]
"ParamList"=",,,,,,\"S\",\"N P:eq C1\""
)");
  const fs::path report = dir_ / "report.jsonl";
  const auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = Basic(Dest());
    args.insert(args.end(), {"--report", report.string(), "--gallery", (dir_ / "gallery").string()});
    args.insert(args.end(), extra.begin(), extra.end());
    const test::TProcessRun done = Run(args);
    EXPECT_EQ(done.ExitCode, 0) << done.Err;
    // status, parameters, outputs and replaced files by name
    return Python(
        "import json,os,sys\n"
        "r=json.loads(open(sys.argv[1]).read().splitlines()[-1])\n"
        "n=lambda l:','.join(os.path.basename(x) for x in l)\n"
        "print(r['status']); print(r['parameters']); print(n(r['outputs'])); print(n(r['replaced']))\n",
        {report.string()});
  };

  EXPECT_THAT(run({"--products", "channel-a"}),
              ElementsAre("decoded", "N C1 M:NOAA15 P:channel-a", "06151235.png,06151235-channel-a.png", ""));
  const std::vector<std::string> users = {"06151235-thermal-mine.png", "06151235-colour.png.bak",
                                          "06151235 notes.txt", "06151235.png~"};
  for (const std::string& name : users) test::WriteFile(Dest() / name, "the user's " + name);
  const std::string channel = test::ReadFile(Dest() / "06151235-channel-a.png");
  const auto inode = [this](const char* name) {
    struct stat st {};
    return ::stat((Dest() / name).c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto image_inode = inode("06151235.png");

  // The gallery's thumbnail of the image (the product has one of its own), spoilt here so that
  // a stale one would show.
  std::vector<fs::path> thumbnails;
  for (const auto& entry : fs::recursive_directory_iterator(dir_ / "gallery"))
    if (entry.path().extension() == ".jpg") thumbnails.push_back(entry.path());
  ASSERT_EQ(thumbnails.size(), 2u);
  const std::optional<archive::TGalleryCard> card =
      archive::ParseCardLine(test::SplitLines(test::ReadFile(dir_ / "gallery" / "cards.tsv")).at(0));
  ASSERT_TRUE(card);
  thumbnails = {dir_ / "gallery" / "thumbs" / card->Thumbnail};
  test::WriteFile(thumbnails[0], "a thumbnail of an earlier picture");

  // Without --redo the image that is there is kept, and so is every product there; the products
  // asked for that are missing are made beside them (this day pass has no calibration, so no
  // thermal or temperature), and a run asking the same again finds it all done.
  EXPECT_THAT(run({"--products", "all"}),
              ElementsAre("completed", "N C1 M:NOAA15 P:all",
                          "06151235.png,06151235-channel-a.png,06151235-channel-b.png,06151235-eq.png,"
                          "06151235-colour.png",
                          ""));
  EXPECT_EQ(inode("06151235.png"), image_inode);
  EXPECT_EQ(test::ReadFile(Dest() / "06151235-channel-a.png"), channel);
  EXPECT_THAT(run({"--products", "all"}), ElementsAre("already done", "None", "06151235.png", ""));
  EXPECT_EQ(inode("06151235.png"), image_inode);

  EXPECT_THAT(run({"--products", "channel-a,colour", "--redo"}),
              ElementsAre("decoded", "N C1 M:NOAA15 P:channel-a,colour O",
                          "06151235.png,06151235-channel-a.png,06151235-colour.png",
                          "06151235.png,06151235-channel-a.png,06151235-colour.png"));
  EXPECT_NE(inode("06151235.png"), image_inode);
  EXPECT_EQ(test::ReadFile(thumbnails[0]).substr(0, 2), "\xff\xd8");      // made again, a JPEG
  EXPECT_EQ(test::ReadFile(Dest() / "06151235-channel-a.png"), channel);  // the same decode again
  for (const std::string& name : users) EXPECT_EQ(test::ReadFile(Dest() / name), "the user's " + name);
  std::vector<std::string> expected = users;
  expected.insert(expected.end(), {"06151235.png", "06151235-channel-a.png", "06151235-channel-b.png",
                                   "06151235-eq.png", "06151235-colour.png"});
  EXPECT_THAT(Names(Dest()), UnorderedElementsAreArray(expected));  // no temporary file left
}

// A recording cut off before its header's end: the archive, the importer and the decoder all
// read what is there, succeed and say so in the same words.
TEST_F(ArchiveCommand, ACutOffRecordingGetsOneVerdictFromTheArchiveTheImporterAndTheDecoder) {
  const std::string cut = Write("06151236 cut.wav", synth::TSynthClass::NOAA, 1, 120);
  fs::resize_file(cut, 44 + 2 * 11025 * 70);
  const std::string note =
      "truncated: its header says 120.0 s, the file holds 70.0 s; what is there was read";

  const fs::path report = dir_ / "report.jsonl";
  std::vector<std::string> args = Basic(Dest());
  args.insert(args.end(), {"--report", report.string()});
  const test::TProcessRun archive = Run(args);
  EXPECT_EQ(archive.ExitCode, 0) << archive.Err;
  EXPECT_THAT(Python("import json,sys\n"
                     "for line in open(sys.argv[1]):\n"
                     "  r=json.loads(line)\n"
                     "  print(r['status'])\n"
                     "  print('\\n'.join(r['messages']))\n",
                     {report.string()}),
              AllOf(::testing::Contains("decoded"), ::testing::Contains(note)));

  const test::TProcessRun import = test::RunProcess(
      test::TProcess{{PELLMARK_EXE, "import", "--to", (dir_ / "imported").string(), cut}, env_, {}});
  EXPECT_EQ(import.ExitCode, 0) << import.Err;
  EXPECT_THAT(import.Out, HasSubstr("note: " + note));

  const test::TProcessRun decoder =
      test::RunProcess(test::TProcess{{DUNMERROW_EXE, cut, (dir_ / "by hand.png").string(), "S"}, env_, {}});
  EXPECT_EQ(decoder.ExitCode, 0) << decoder.Err;
  EXPECT_THAT(decoder.Err, HasSubstr(cut + ": " + note));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "by hand.png"));
}

// A run killed at a random point, then run again: every image exactly once, nothing half
// written, and the second run does only what was left.
TEST_F(ArchiveCommand, ASecondRunAfterSigkillFinishesTheArchiveWithEveryImageOnce) {
  constexpr int kRecordings = 10;
  std::vector<std::string> expected;
  for (int i = 0; i < kRecordings; ++i) {
    const std::string name = "061512" + std::to_string(40 + i);
    Write(name + ".wav", synth::TSynthClass::NOAA, static_cast<uint64_t>(i + 1));
    expected.push_back(name + ".png");
  }
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const size_t kill_after = std::uniform_int_distribution<size_t>(0, kRecordings - 2)(random);

  const fs::path first_report = dir_ / "first.jsonl";
  std::vector<std::string> args = Basic(Dest());
  args.insert(args.end(), {"--jobs", "2", "--report", first_report.string()});
  const pid_t pid = test::StartProcess(Archive(args), dir_ / "first.out", dir_ / "first.err");
  // Waits for the report to reach the chosen line (or the run to end), then kills.
  test::WaitUntil(
      [&] {
        return test::SplitLines(test::ReadFile(first_report)).size() >= kill_after || ::kill(pid, 0) != 0;
      },
      std::chrono::hours(1));
  ::kill(pid, SIGKILL);
  test::WaitForProcess(pid);

  const std::vector<std::string> killed_lines = test::SplitLines(test::ReadFile(first_report));
  size_t decoded_first = 0;
  for (const std::string& line : killed_lines) {
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
    if (line.find("\"status\":\"decoded\"") != std::string::npos) ++decoded_first;
  }

  const fs::path second_report = dir_ / "second.jsonl";
  args = Basic(Dest());
  args.insert(args.end(), {"--jobs", "3", "--report", second_report.string()});
  const test::TProcessRun second = Run(args);
  EXPECT_EQ(second.ExitCode, 0) << second.Err;
  // Only the finished images, each once; no temporary file of the killed run.
  EXPECT_THAT(Names(Dest()), UnorderedElementsAreArray(expected));
  for (const std::string& name : expected) {
    const std::string png = test::ReadFile(Dest() / name);
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << name;  // complete to its last chunk
  }
  const std::vector<std::string> lines = Python(
      "import json,sys,collections\n"
      "c=collections.Counter(json.loads(l)['status'] for l in open(sys.argv[1]))\n"
      "print(c['decoded'], c['already done'], sum(c.values()))\n",
      {second_report.string()});
  ASSERT_EQ(lines.size(), 1u);
  int decoded = 0, done = 0, total = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "%d %d %d", &decoded, &done, &total), 3);
  EXPECT_EQ(total, kRecordings);
  EXPECT_EQ(decoded + done, kRecordings);
  // Whatever the first run reported as decoded is done; it may have linked one more image in
  // just before the kill, before its report line.
  EXPECT_GE(static_cast<size_t>(done), decoded_first);
}

// A run with maps and every product killed right after each of its files: the next run makes
// exactly what is missing, keeps every file there as it is, decodes only when the picture is
// not there, and says what it did; nothing else is left in the folder.
TEST_F(ArchiveCommand, ARunKilledAfterAnyFileOfAPictureLeavesTheRestToTheNextRun) {
  const fs::path elements = test::WriteFile(dir_ / "weather.txt", test::kNoaa19Elements);
  test::WriteFile(dir_ / "registry.reg",
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\Orbelin]\n"
                  "\"ElementFileCount\"=dword:00000001\n\"ElementFile1\"=\"" +
                      elements.string() + "\"\n");
  fs::create_directories(Source() / "2024");
  Write("2024/03010914.wav");
  const std::string passes =
      test::WriteFile(dir_ / "2024 passes.txt", "202403010910 S 15 NOAA 19\n").string();
  const auto args = [&](const fs::path& dest, const fs::path& report) {
    return std::vector<std::string>{
        "--source", Source().string(), "--dest",     dest.string(), "--recursive", "--pass-list",
        passes,     "--maps",          "--products", "all",         "--jobs",      "1",
        "--report", report.string()};
  };
  const auto last_line = [&](const fs::path& report) {
    return Python(
        "import json,sys\n"
        "r=json.loads(open(sys.argv[1]).read().splitlines()[-1])\n"
        "print(r['status']); print(r['reason']); print('|'.join(r['messages']))\n",
        {report.string()});
  };
  const test::TProcessRun whole = Run(args(dir_ / "whole", dir_ / "whole.jsonl"));
  ASSERT_EQ(whole.ExitCode, 0) << whole.Err;
  const std::vector<std::string> files = Names(dir_ / "whole");
  // The picture, both map files and the products a day pass gets.
  ASSERT_GE(files.size(), 7u) << whole.Err;
  const std::string picture = "2024/03010914.png";
  ASSERT_THAT(files, testing::Contains(picture));

  for (const std::string& kill_after : files) {
    SCOPED_TRACE("killed after " + kill_after);
    const fs::path dest = dir_ / ("killed " + fs::path(kill_after).stem().string());
    test::TProcess killed = Archive(args(dest, dir_ / "killed.jsonl"));
    killed.Env[platform::kKillAfterCommit] = "/" + kill_after;
    EXPECT_EQ(test::RunProcess(killed).ExitCode, 128 + SIGKILL);
    std::vector<std::string> left = Names(dest);
    // The killed run's claim on the recording stays until a run takes it again.
    std::erase(left, "2024/.03010914.decoding");
    ASSERT_THAT(left, testing::Contains(kill_after));
    const auto inode = [&](const std::string& name) {
      struct stat st {};
      return ::stat((dest / name).c_str(), &st) == 0 ? st.st_ino : 0;
    };
    std::map<std::string, ino_t> inodes;
    for (const std::string& name : left) {
      ASSERT_THAT(files, testing::Contains(name));  // no temporary, nothing of another name
      inodes[name] = inode(name);
    }

    const fs::path report = dest.string() + ".jsonl";
    const test::TProcessRun next = Run(args(dest, report));
    ASSERT_EQ(next.ExitCode, 0) << next.Err;
    EXPECT_EQ(Names(dest), files);
    for (const std::string& name : files) {
      const std::string png = test::ReadFile(dest / name);
      EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << name;
    }
    for (const auto& [name, before] : inodes) EXPECT_EQ(inode(name), before) << name << " was written again";
    const std::vector<std::string> said = last_line(report);
    ASSERT_EQ(said.size(), 3u);
    if (left.size() == files.size()) {
      EXPECT_EQ(said[0], "already done");
    } else if (std::find(left.begin(), left.end(), picture) != left.end()) {
      EXPECT_EQ(said[0], "completed");
      EXPECT_THAT(said[1], HasSubstr("made the missing "));
      EXPECT_THAT(next.Err, HasSubstr("completed 1 (missing maps or products made)"));
    } else {
      EXPECT_EQ(said[0], "decoded");
      EXPECT_THAT(said[2], AllOf(HasSubstr("kept from an earlier decode: "),
                                 HasSubstr(fs::path(kill_after).filename().string())));
    }
  }
}

// A --redo run writes its files under names of their own until each is complete: killed after
// its first product, it leaves the others, the picture and the thumbnail written but unnamed.
// The next run, which has nothing to write there, still leaves none of them behind, and the
// files of the first decode are all there as they were.
TEST_F(ArchiveCommand, WhatAKilledRedoLeftIsGoneAfterTheNextRun) {
  Write("06151235.wav");
  const fs::path gallery = dir_ / "gallery";
  std::vector<std::string> args = Basic(Dest());
  args.insert(args.end(), {"--products", "all", "--gallery", gallery.string(), "--jobs", "1"});
  ASSERT_EQ(Run(args).ExitCode, 0);
  const std::vector<std::string> decoded = Names(Dest());
  ASSERT_GE(decoded.size(), 4u);
  std::map<std::string, std::string> contents;
  for (const std::string& name : decoded) contents[name] = test::ReadFile(Dest() / name);
  const auto hidden = [](const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.path().filename().string().front() == '.') names.push_back(entry.path().filename().string());
    return names;
  };

  std::vector<std::string> redo = args;
  redo.push_back("--redo");
  test::TProcess killed = Archive(redo);
  killed.Env[platform::kKillAfterCommit] = "-channel-a.png";
  ASSERT_EQ(test::RunProcess(killed).ExitCode, 128 + SIGKILL);
  EXPECT_GE(hidden(Dest()).size(), 2u);  // the picture's and a product's, at least

  const test::TProcessRun next = Run(args);
  EXPECT_EQ(next.ExitCode, 0) << next.Err;
  EXPECT_THAT(next.Err, HasSubstr("already done 1"));
  EXPECT_THAT(hidden(Dest()), IsEmpty());
  EXPECT_THAT(hidden(gallery), IsEmpty());
  EXPECT_EQ(Names(Dest()), decoded);
  for (const std::string& name : decoded) {
    if (name.find("-channel-a") == std::string::npos) {
      EXPECT_EQ(test::ReadFile(Dest() / name), contents[name]) << name;
    }
  }
}

// The gallery's files written under names of their own (a thumbnail made anew by --redo, the
// page every run writes), killed when each is written but not yet named: the next run, which
// makes no thumbnail, leaves none of their temporaries in the gallery.
TEST_F(ArchiveCommand, AGalleryFileKilledBeforeItsNameLeavesNothingAfterTheNextRun) {
  Write("06151235.wav");
  const fs::path gallery = dir_ / "gallery";
  std::vector<std::string> args = Basic(Dest());
  args.insert(args.end(), {"--gallery", gallery.string(), "--jobs", "1"});
  ASSERT_EQ(Run(args).ExitCode, 0);
  const std::vector<std::string> files = Names(gallery);
  const auto hidden = [&] {
    std::vector<std::string> names;
    for (const std::string& name : Names(gallery))
      if (fs::path(name).filename().string().front() == '.') names.push_back(name);
    return names;
  };
  std::vector<std::string> redo = args;
  redo.push_back("--redo");
  for (const char* ending : {".jpg", "/index.html"}) {
    SCOPED_TRACE(ending);
    test::TProcess killed = Archive(redo);
    killed.Env[platform::kKillBeforeCommit] = ending;
    ASSERT_EQ(test::RunProcess(killed).ExitCode, 128 + SIGKILL);
    EXPECT_THAT(hidden(), testing::SizeIs(1));
    const test::TProcessRun next = Run(args);
    EXPECT_EQ(next.ExitCode, 0) << next.Err;
    EXPECT_THAT(next.Err, HasSubstr("already done 1"));
    EXPECT_THAT(hidden(), IsEmpty());
    EXPECT_EQ(Names(gallery), files);
  }
}

// Three shards run by GNU parallel, as a job engine would spread them over machines, give
// exactly the images and report lines of one unsharded run, no recording twice.
TEST_F(ArchiveCommand, ThreeShardsRunByGnuParallelEqualOneUnshardedRun) {
  if (!fs::exists("/usr/bin/parallel")) GTEST_SKIP() << "GNU parallel is not installed";
  for (int i = 0; i < 9; ++i) {
    Write("061512" + std::to_string(40 + i) + ".wav", synth::TSynthClass::NOAA, static_cast<uint64_t>(i + 1));
  }
  Write("06151410 meteor.wav", synth::TSynthClass::Meteor);
  test::WriteFile(Source() / "13011200.wav", std::string(1400000, 'x'));  // Invalid month

  std::vector<std::string> parallel = {"/usr/bin/parallel", "--will-cite", "--halt", "never",
                                       PELLMARK_EXE,        "archive"};
  for (const std::string& arg : Basic(dir_ / "sharded")) parallel.push_back(arg);
  parallel.insert(parallel.end(), {"--jobs", "1", "--shard", "{}/3", "--report",
                                   (dir_ / "shard{}.jsonl").string(), ":::", "1", "2", "3"});
  const test::TProcessRun sharded = test::RunProcess(test::TProcess{parallel, env_, {}});
  EXPECT_EQ(sharded.ExitCode, 0) << sharded.Err;
  std::vector<std::string> args = Basic(dir_ / "whole");
  args.insert(args.end(), {"--report", (dir_ / "whole.jsonl").string()});
  const test::TProcessRun whole = Run(args);
  EXPECT_EQ(whole.ExitCode, 0) << whole.Err;

  EXPECT_THAT(Names(dir_ / "sharded"), UnorderedElementsAreArray(Names(dir_ / "whole")));
  EXPECT_EQ(Names(dir_ / "whole").size(), 10u);
  // The report lines, without the timings and with the destination folder named alike.
  const std::string normalise =
      "import json,sys\n"
      "out=[]\n"
      "for f in sys.argv[2:]:\n"
      "  for l in open(f):\n"
      "    r=json.loads(l); del r['analysis_ms'], r['decode_ms']\n"
      "    r['outputs']=[o.replace(sys.argv[1]+'/sharded/','D/').replace(sys.argv[1]+'/whole/','D/') for o "
      "in r['outputs']]\n"
      "    out.append(json.dumps(r,sort_keys=True))\n"
      "paths=[json.loads(o)['path'] for o in out]\n"
      "assert len(paths)==len(set(paths)), 'a recording twice'\n"
      "print('\\n'.join(sorted(out)))\n";
  const std::string root = dir_.Path().string();
  const std::vector<std::string> merged =
      Python(normalise, {root, (dir_ / "shard1.jsonl").string(), (dir_ / "shard2.jsonl").string(),
                         (dir_ / "shard3.jsonl").string()});
  const std::vector<std::string> unsharded = Python(normalise, {root, (dir_ / "whole.jsonl").string()});
  EXPECT_EQ(merged.size(), 11u);
  EXPECT_EQ(merged, unsharded);
}

// --report names an existing file: only a report (or an empty file, the report of a run that
// found nothing) is added to; anything else is refused as a usage error before anything is
// decoded, with or without --dry-run, and stays byte for byte as it was.
TEST_F(ArchiveCommand, AReportPathNamingAnythingButAReportIsRefusedAndLeftAsItIs) {
  const std::string recording = Write("06151235.wav");
  const std::string other = Write("06151236.wav", synth::TSynthClass::NOAA, 2);
  const std::string settings =
      test::WriteFile(dir_ / "registry.reg",
                      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quenmoor\\pellmark]\n"
                      "\"UseLocalTime\"=dword:00000000\n")
          .string();
  fs::create_directories(dir_ / "folder");
  fs::create_symlink(other, dir_ / "recording.jsonl");
  fs::create_symlink(dir_ / "nothing", dir_ / "dangling.jsonl");

  struct Case {
    const char* what;
    std::string path;
  };
  const Case refused[] = {
      {"a recording of the run", recording},
      {"the pass list", PassList()},
      {"the settings store", settings},
      {"a folder", (dir_ / "folder").string()},
      {"a link to a recording", (dir_ / "recording.jsonl").string()},
      {"a link to nothing", (dir_ / "dangling.jsonl").string()},
  };
  const auto contents = [&] {
    std::map<std::string, std::string> files;
    for (const std::string& file : {recording, other, PassList(), settings})
      files[file] = test::ReadFile(file);
    return files;
  };
  const auto before = contents();
  for (const Case& c : refused) {
    for (bool dry_run : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (dry_run ? ", dry run" : ""));
      std::vector<std::string> args = Basic(Dest());
      args.insert(args.end(), {"--report", c.path});
      if (dry_run) args.push_back("--dry-run");
      const test::TProcessRun run = Run(args);
      EXPECT_EQ(run.ExitCode, 2) << run.Err;
      EXPECT_THAT(run.Err, HasSubstr("pellmark archive: --report: '" + c.path + "' "));
      EXPECT_THAT(run.Err, HasSubstr("it is left as it is"));
      EXPECT_THAT(run.Err, Not(HasSubstr("decod")));
      EXPECT_EQ(contents(), before);
      EXPECT_FALSE(fs::exists(Dest()));
    }
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "recording.jsonl"));
  EXPECT_FALSE(fs::exists(dir_ / "nothing"));

  // An earlier report and an empty file take the run's lines after what they hold.
  const std::string earlier_line =
      "{\"path\":\"/old/06140000.wav\",\"relative\":\"06140000.wav\",\"size\":1,"
      "\"status\":\"skipped\",\"outputs\":[],\"messages\":[]}\n";
  const fs::path earlier = test::WriteFile(dir_ / "earlier.jsonl", earlier_line);
  const fs::path empty = test::WriteFile(dir_ / "empty.jsonl", "");
  for (const fs::path& report : {earlier, empty}) {
    SCOPED_TRACE(report.filename().string());
    const std::string held = test::ReadFile(report);
    std::vector<std::string> args = Basic(Dest());
    args.insert(args.end(), {"--report", report.string(), "--dry-run"});
    const test::TProcessRun run = Run(args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const std::string now = test::ReadFile(report);
    EXPECT_EQ(now.substr(0, held.size()), held);
    EXPECT_THAT(Python("import json,sys\n"
                       "for l in open(sys.argv[1]): print(json.loads(l)['status'])\n",
                       {report.string()}),
                UnorderedElementsAreArray(
                    held.empty() ? std::vector<std::string>{"would decode", "would decode"}
                                 : std::vector<std::string>{"skipped", "would decode", "would decode"}));
  }
  EXPECT_EQ(contents(), before);
}

// Two runs of one shard, or of overlapping shards, over the same folders at once, sharing one
// report: each recording is decoded by one of them; the other says it was taken (or, once
// the image is in, already done), nothing fails, and every line of the report is whole.
// First with both started at once, as a job engine may start them, then with one run stopped
// in the middle of a decode while the other runs through.
TEST_F(ArchiveCommand, RunsOfOneShardOrOverlappingShardsAtOnceDecodeEachRecordingOnce) {
  constexpr int kRecordings = 12;
  for (int i = 0; i < kRecordings; ++i)
    Write("061512" + std::to_string(40 + i) + ".wav", synth::TSynthClass::NOAA, static_cast<uint64_t>(i + 1),
          120);
  // Per recording of the report: how often decoded, and the statuses; and the lines that do not parse.
  const std::string tally =
      "import json,sys,collections\n"
      "decoded=collections.Counter(); statuses=collections.Counter(); bad=0; lines=0\n"
      "for l in open(sys.argv[1],'rb').read().split(b'\\n')[:-1]:\n"
      "  lines+=1\n"
      "  try: r=json.loads(l)\n"
      "  except ValueError: bad+=1; continue\n"
      "  statuses[r['status']]+=1\n"
      "  decoded[r['relative']]+=r['status']=='decoded'\n"
      "print('lines',lines,'unparseable',bad)\n"
      "print('failed',statuses['failed'])\n"
      "print('decoded more than once',sum(1 for n in decoded.values() if n>1))\n"
      "print('never decoded',sum(1 for n in decoded.values() if n==0))\n";
  const std::vector<std::string> clean = {"failed 0", "decoded more than once 0", "never decoded 0"};
  // The recordings whose claims the runs hold in a folder, by the hidden file of each.
  const auto claims = [](const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 10 && name.front() == '.' && name.ends_with(".decoding"))
        names.push_back(name.substr(1, name.size() - 10) + ".wav");
    }
    return names;
  };
  struct Case {
    const char* what;
    const char* first;
    const char* second;
  };
  for (const Case c : {Case{"the same shard", "1/2", "1/2"}, Case{"overlapping shards", "1/2", "1/3"}}) {
    SCOPED_TRACE(c.what);
    const fs::path dest = dir_ / (std::string("out ") + c.first[0] + c.second[2]);
    const fs::path report = dest.string() + ".jsonl";
    std::set<std::string> both;  // the recordings of both shards
    for (int i = 0; i < kRecordings; ++i) {
      const std::string name = "061512" + std::to_string(40 + i) + ".wav";
      if (archive::InShard(name, archive::ParseShard(c.first)) &&
          archive::InShard(name, archive::ParseShard(c.second)))
        both.insert(name);
    }
    ASSERT_FALSE(both.empty());
    const auto args = [&](const char* shard) {
      std::vector<std::string> a = Basic(dest);
      a.insert(a.end(), {"--jobs", "1", "--shard", shard, "--report", report.string()});
      return a;
    };

    // Both at once, as a job engine may start them.
    const pid_t one = test::StartProcess(Archive(args(c.first)), dir_ / "one.out", dir_ / "one.err");
    const pid_t two = test::StartProcess(Archive(args(c.second)), dir_ / "two.out", dir_ / "two.err");
    const test::TCommandRun one_run = test::FinishCommand(one, dir_ / "one.out", dir_ / "one.err");
    const test::TCommandRun two_run = test::FinishCommand(two, dir_ / "two.out", dir_ / "two.err");
    EXPECT_EQ(one_run.Status, 0) << one_run.Err;
    EXPECT_EQ(two_run.Status, 0) << two_run.Err;
    std::vector<std::string> tallied = Python(tally, {report.string()});
    ASSERT_FALSE(tallied.empty());
    EXPECT_THAT(tallied.front(), HasSubstr(" unparseable 0"));
    EXPECT_EQ(std::vector<std::string>(tallied.begin() + 1, tallied.end()), clean);
    EXPECT_THAT(claims(dest), IsEmpty());

    fs::remove_all(dest);
    fs::remove(report);

    // The first run, stopped while it holds the claim of a recording of both shards: it is
    // decoding that recording.
    const pid_t first = test::StartProcess(Archive(args(c.first)), dir_ / "first.out", dir_ / "first.err");
    // Whether it has ended, without reaping it.
    const auto ended = [first] {
      siginfo_t info{};
      return ::waitid(P_PID, static_cast<id_t>(first), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == first;
    };
    // The claims of recordings of both shards whose files are there and locked (a run makes
    // the file a moment before it locks it). Looked up in the kernel's list of locks: a
    // try-lock of the test's own would make a run that tried at that moment find it taken.
    const auto held = [&] {
      std::vector<std::string> names = claims(dest);
      const std::optional<platform::TProcLocks> locks = platform::ReadProcLocks();
      std::erase_if(names, [&](const std::string& name) {
        struct stat st {};
        const fs::path file = dest / ("." + name.substr(0, name.size() - 4) + ".decoding");
        return both.count(name) == 0 || !locks || ::stat(file.c_str(), &st) != 0 ||
               !platform::LocksListFile(locks->Text, st.st_dev, st.st_ino);
      });
      return names;
    };
    std::vector<std::string> holding;
    while (holding.empty() && !ended()) {
      test::WaitUntil([&] { return !held().empty() || ended(); }, std::chrono::minutes(10));
      ::kill(first, SIGSTOP);
      siginfo_t info{};
      ::waitid(P_PID, static_cast<id_t>(first), &info, WSTOPPED | WEXITED | WNOWAIT);
      holding = held();  // a stopped run neither takes a claim nor lets one go
      if (holding.empty()) ::kill(first, SIGCONT);
    }
    ASSERT_EQ(holding.size(), 1u) << "the first run never held the claim of a recording of both shards";
    const std::string taken = holding.front();
    const test::TProcessRun second = Run(args(c.second));
    ::kill(first, SIGCONT);
    const test::TCommandRun first_run = test::FinishCommand(first, dir_ / "first.out", dir_ / "first.err");
    EXPECT_EQ(first_run.Status, 0) << first_run.Err;
    EXPECT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_THAT(second.Err, HasSubstr("taken: " + (Source() / taken).string()));
    EXPECT_THAT(second.Err, HasSubstr(", taken 1 (by another run); "));
    EXPECT_THAT(first_run.Err, HasSubstr("decoded: " + (Source() / taken).string()));
    EXPECT_THAT(second.Err, Not(HasSubstr("failed: ")));
    tallied = Python(tally, {report.string()});
    ASSERT_FALSE(tallied.empty());
    EXPECT_THAT(tallied.front(), HasSubstr(" unparseable 0"));
    EXPECT_EQ(std::vector<std::string>(tallied.begin() + 1, tallied.end()), clean);
    EXPECT_THAT(claims(dest), IsEmpty());
  }
}

// A destination that fills up during the run: the run stops with a clear message and a
// non-zero exit, and leaves only complete images. Needs a small file system of its own: a
// tmpfs mounted in a mount namespace of the run's own, where that is allowed.
TEST_F(ArchiveCommand, AFullDestinationStopsTheRunWithoutPartialFiles) {
  for (int i = 0; i < 6; ++i) {
    Write("061512" + std::to_string(40 + i) + ".wav", synth::TSynthClass::NOAA, static_cast<uint64_t>(i + 1));
  }
  fs::create_directories(Dest());
  std::vector<std::string> argv = {
      "/usr/bin/unshare",
      "--mount",
      "--map-root-user",
      "/bin/sh",
      "-c",
      "d=$1; shift; mount -t tmpfs -o size=300k tmpfs \"$d\" || exit 77; \"$@\"; s=$?; "
      "ls -A \"$d\" >&2; for f in \"$d\"/*; do tail -c 8 \"$f\" | head -c 4; echo; done; exit $s",
      "sh",
      Dest().string(),
      PELLMARK_EXE,
      "archive"};
  const std::vector<std::string> basic = Basic(Dest());
  argv.insert(argv.end(), basic.begin(), basic.end());
  argv.insert(argv.end(), {"--jobs", "1"});
  const test::TProcessRun run = test::RunProcess(test::TProcess{argv, env_, {}});
  if (run.ExitCode == 77 || (run.ExitCode == 1 && run.Err.find("unshare") != std::string::npos)) {
    GTEST_SKIP() << "no mount namespace here: " << run.Err;
  }
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_THAT(run.Err, HasSubstr("stopped: cannot write in the destination folder"));
  EXPECT_THAT(run.Err, HasSubstr("No space left on device"));
  // Some images were written before the disk filled, each complete; nothing else is there.
  const std::vector<std::string> ends = test::SplitLines(run.Out);
  EXPECT_FALSE(ends.empty());
  for (const std::string& end : ends) EXPECT_EQ(end, "IEND") << run.Out << run.Err;
  // The listing: no hidden temporary file.
  EXPECT_THAT(run.Err, Not(HasSubstr("\n.")));
}

// The gallery in a real browser: the cards are there, the filter hides the others, and a
// screenshot shows what a user sees (written beside the test's build folder).
TEST_F(ArchiveCommand, TheGalleryShowsACardPerImageInChromiumAndItsFilterHidesTheOthers) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "chromium is not installed";
  test::WriteFile(
      PassList(),
      "06151230 N 15 NOAA 15\n06151300 S 15 NOAA 19\n06151405 S 12 METEOR 3-5\n06151615 N 10 OKEAN 4\n");
  Write("06151235.wav", synth::TSynthClass::NOAA, 1);
  Write("06151240.wav", synth::TSynthClass::NOAA, 2);
  Write("06151305.wav", synth::TSynthClass::NOAA, 3);
  Write("06151410.wav", synth::TSynthClass::Meteor, 4);
  Write("06151620.wav", synth::TSynthClass::Sich, 5);
  const fs::path gallery = dir_ / "gallery";
  std::vector<std::string> args = Basic(Dest());
  args.insert(args.end(), {"--gallery", gallery.string()});
  const test::TProcessRun run = Run(args);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;

  const auto dom = [&](const std::string& fragment) {
    const test::TProcessRun browser =
        test::RunProcess(test::TProcess{{"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                         "--user-data-dir=" + (dir_ / "profile").string(), "--dump-dom",
                                         "file://" + (gallery / "index.html").string() + fragment},
                                        env_,
                                        {}});
    EXPECT_EQ(browser.ExitCode, 0) << browser.Err;
    return browser.Out;
  };
  const std::regex card(R"(<figure class="card"([^>]*)>)");
  const auto count = [&](const std::string& page, bool hidden) {
    size_t n = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), card); it != std::sregex_iterator(); ++it) {
      if (((*it)[1].str().find("hidden") != std::string::npos) == hidden) ++n;
    }
    return n;
  };
  const std::string all = dom("");
  EXPECT_EQ(count(all, false), 5u);
  EXPECT_EQ(count(all, true), 0u);
  // Each card names its recording relative to the archive.
  for (const char* recording :
       {"06151235.wav", "06151240.wav", "06151305.wav", "06151410.wav", "06151620.wav"})
    EXPECT_THAT(all, HasSubstr(std::string("data-recording=\"") + recording + "\"")) << recording;
  // Both filters at once: NOAA 15 and class NOAA; the other cards are not made at all.
  const std::string noaa15 = dom("#satellite=NOAA%2015&class=NOAA");
  EXPECT_EQ(count(noaa15, false), 2u);
  EXPECT_EQ(count(noaa15, true), 0u);
  EXPECT_THAT(noaa15, HasSubstr("<span id=\"shown\">2</span>"));
  // Sorted by time: the first card is the 12:35 pass.
  EXPECT_LT(
      all.find("2000-06-15 12:35") == std::string::npos ? all.find("06-15 12:35") : all.find("06-15 12:35"),
      all.find("06-15 16:20"));

  const fs::path shot = fs::path(PELLMARK_SCREENSHOT_DIR) / "archive-gallery.png";
  fs::create_directories(shot.parent_path());
  const test::TProcessRun screenshot = test::RunProcess(
      test::TProcess{{"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                      "--user-data-dir=" + (dir_ / "profile").string(), "--window-size=1100,760",
                      "--screenshot=" + shot.string(),
                      "file://" + (gallery / "index.html").string() + "#satellite=NOAA%2015"},
                     env_,
                     {}});
  EXPECT_EQ(screenshot.ExitCode, 0) << screenshot.Err;
  EXPECT_GT(fs::file_size(shot), 1000u);
}

}  // namespace
}  // namespace pellmark::app
