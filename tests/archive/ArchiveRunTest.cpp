// Whole archive runs on real folders: synthesised recordings through the real analyser and
// the decoder library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "archive/ArchiveRun.hpp"
#include "archive/Gallery.hpp"
#include "archive/PassSource.hpp"
#include "archive/PredictedPasses.hpp"
#include "archive/Thumbnail.hpp"
#include "batch/ListLines.hpp"
#include "batch/RunFixture.hpp"
#include "import/SoundFiles.hpp"
#include "lrpt/ScanTime.hpp"
#include "maps/OrbitPosition.hpp"
#include "orbit/ElementSet.hpp"
#include "platform/FileClaim.hpp"
#include "support/ElementSets.hpp"
#include "support/ImageFiles.hpp"
#include "support/ScopedTz.hpp"
#include "support/TempDir.hpp"
#include "synth/Earth.hpp"
#include "synth/LrptSynth.hpp"
#include "synth/Synth.hpp"

namespace pellmark::archive {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;
namespace fs = std::filesystem;

class TCollect : public IArchiveObserver {
 public:
  void RecordingDone(const TRecordingResult& result, size_t done, size_t total) override {
    EXPECT_LE(done, total);
    results.push_back(result);
  }
  std::vector<TRecordingResult> results;
};

// The batch run's skipped-list line for an archive result (failures are its "File in use").
std::string SkipLine(const TRecordingResult& r) {
  switch (r.Status) {
    case TResultStatus::rsAlreadyDone:
      return "Already done:  " + r.Path;
    case TResultStatus::rsSkipped:
      return r.Reason + ":  " + r.Path;
    case TResultStatus::rsFailed:
      return "File in use:  " + r.Path;
    default:
      return {};
  }
}

struct TArchiveRunResult {
  TArchiveSummary Summary;
  std::vector<TRecordingResult> Results;
  std::vector<std::string> Skipped;  // as the batch run's list holds them
  std::vector<std::string> Decoded;  // "path output parameters", as the batch's "Run: " lines
};

TArchiveRunResult RunAndCollect(const TArchiveSettings& settings, IPassSource& passes,
                                const TPredictedPasses* predicted = nullptr, TGallery* gallery = nullptr) {
  const platform::TSystemClock clock;
  TCollect collect;
  TArchiveServices services{passes, clock, nullptr, nullptr, &collect, gallery, predicted};
  TArchiveRunResult run;
  run.Summary = RunArchive(settings, services);
  run.Results = collect.results;
  for (const TRecordingResult& r : run.Results) {
    if (const std::string line = SkipLine(r); !line.empty()) {
      batch::AddListLine(run.Skipped, batch::TViewList::vlFilesSkipped, line);
    }
    if (r.Status == TResultStatus::rsDecoded)
      run.Decoded.push_back(r.Path + " " + r.Outputs.at(0) + " " + r.Parameters);
  }
  return run;
}

TArchiveRunResult RunAndCollect(const TArchiveSettings& settings, const std::vector<std::string>& pass_lists,
                                TGallery* gallery = nullptr) {
  TPassListSource passes(pass_lists);
  return RunAndCollect(settings, passes, nullptr, gallery);
}

// ---- the same decisions as the batch run, on the batch run's own test folder

class ArchiveMatchesBatchTest : public batch::test::RunTest {};

TEST_F(ArchiveMatchesBatchTest, TheSameFolderGivesTheSameListsAndASecondRunFindsThemDone) {
  const auto [noaa, meteor, sich, noise, wrong_rate, late] = WriteMixedFolder();
  const std::string small = WriteBlank("06151500 small.wav", 1000);
  const std::string month = WriteBlank("13151500 month.wav", 1400000);
  const std::string day = WriteBlank("07011500 day.wav", 1400000);

  batch::TMainCore& core =
      StartRun({"06151230 N 15 NOAA 14", "06151405 S 12 METEOR 3-5", "06151615 N 10 OKEAN 4"});
  core.ProcessFolder();

  TArchiveSettings settings;
  settings.Source = Source();
  settings.Dest = (dir_.Path() / "archive images").string();
  settings.Jobs = 3;
  settings.DecoderParams = core.DecoderParams();
  const TArchiveRunResult first = RunAndCollect(settings, {InResults("PassList.txt")});

  std::vector<std::string> found;
  for (const TRecordingResult& r : first.Results) found.push_back(r.Path);
  EXPECT_THAT(found, UnorderedElementsAreArray(view_.Lines(batch::TViewList::vlFilesFound)));
  // The one difference: the batch run's analyser refuses the 22050 Hz recording, which the
  // archive reads through the importer (and finds under a minute long at 11025 Hz).
  const auto archive_lines = [&](const std::vector<std::string>& batch_lines) {
    std::vector<std::string> lines;
    for (const std::string& line : batch_lines) {
      batch::AddListLine(lines, batch::TViewList::vlFilesSkipped,
                         line == "File in use:  " + wrong_rate ? "Too small:  " + wrong_rate : line);
    }
    return lines;
  };
  EXPECT_THAT(first.Skipped, ElementsAreArray(archive_lines(view_.Lines(batch::TViewList::vlFilesSkipped))));
  std::vector<std::string> batch_runs;
  for (const std::string& line : view_.Lines(batch::TViewList::vlProcessingLog)) {
    if (line.rfind("  Run: ", 0) != 0) continue;
    std::string run = line.substr(7);
    // The batch's destination folder there, the archive's here.
    for (size_t at = run.find(Dest()); at != std::string::npos; at = run.find(Dest(), at + 1)) {
      run.replace(at, Dest().size(), settings.Dest);
    }
    batch_runs.push_back(run);
  }
  EXPECT_THAT(first.Decoded, UnorderedElementsAreArray(batch_runs));
  EXPECT_EQ(first.Summary.Decoded, 3u);
  EXPECT_EQ(first.Summary.Failed, 0u);
  for (const char* name : {"06151235 noaa.png", "06151410 meteor.jpg", "06151620 sich.jpg"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::path(settings.Dest) / name)) << name;
  }

  core.ProcessFolder();
  const TArchiveRunResult second = RunAndCollect(settings, {InResults("PassList.txt")});
  EXPECT_THAT(second.Skipped, ElementsAreArray(archive_lines(view_.Lines(batch::TViewList::vlFilesSkipped))));
  EXPECT_THAT(second.Decoded, IsEmpty());
  EXPECT_EQ(second.Summary.AlreadyDone, 3u);
}

// ---- archives of folders

class ArchiveRunTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& relative, synth::TSynthClass c, double seconds = 60) {
    const fs::path path = dir_ / "src" / relative;
    fs::create_directories(path.parent_path());
    synth::TSynthOptions options;
    options.Class = c;
    options.Duration = seconds;
    synth::WriteWave(path, synth::Synthesise(options));
    return path.string();
  }
  std::string PassList(const std::string& name, const std::string& text) {
    return test::WriteFile(dir_ / name, text).string();
  }
  TArchiveSettings Settings() const {
    TArchiveSettings settings;
    settings.Source = (dir_ / "src").string();
    settings.Dest = (dir_ / "out").string();
    settings.Jobs = 2;
    settings.DecoderParams = {"", "", "S G1.4", "N G1.4", "", "", "S G1.5", "N G1.5"};
    return settings;
  }
  static const TRecordingResult& Find(const TArchiveRunResult& run, const std::string& path) {
    for (const TRecordingResult& r : run.Results) {
      if (r.Path == path) return r;
    }
    throw std::runtime_error("no result for " + path);
  }

  test::TempDir dir_;
};

TEST_F(ArchiveRunTest, DatedPassListsOfTwoYearsMatchEachRecordingWithPassesOfItsOwnYear) {
  const std::string y2019 = Write("2019/06151235.wav", synth::TSynthClass::NOAA);
  const std::string y2020 = Write("2020/06151235.wav", synth::TSynthClass::NOAA);
  const std::string y2020_late = Write("2020/06151250.wav", synth::TSynthClass::NOAA);
  // No year folder: the year of the file's time, 2020 here.
  const std::string by_time = Write("06151245.wav", synth::TSynthClass::NOAA);
  const utimbuf times{1592222400, 1592222400};  // 2020-06-15 12:00 UTC
  ASSERT_EQ(::utime(by_time.c_str(), &times), 0);

  const std::string lists[] = {
      PassList("p2019.txt", "201906151230 N 15 NOAA 15\n"),
      PassList("p2020.txt", "202006151240 S 15 NOAA 18\n202006151249 S 15 NOAA 19\n")};
  TArchiveSettings settings = Settings();
  settings.Recursive = true;
  const TArchiveRunResult run = RunAndCollect(settings, {lists[0], lists[1]});

  EXPECT_EQ(Find(run, y2019).Satellite, "NOAA 15");
  EXPECT_EQ(Find(run, y2019).Direction, "northbound");
  EXPECT_EQ(Find(run, y2019).Parameters, "N G1.5 M:NOAA15");
  // 2020's 12:35 comes before every 2020 pass: 2019's 12:30 pass is not taken for it.
  EXPECT_EQ(Find(run, y2020).Status, TResultStatus::rsSkipped);
  EXPECT_EQ(Find(run, y2020).Reason, "No NOAA pass found");
  EXPECT_EQ(Find(run, y2020_late).Satellite, "NOAA 19");
  EXPECT_EQ(Find(run, y2020_late).Time, "2020-06-15 12:50");
  EXPECT_EQ(Find(run, by_time).Year, 2020);
  EXPECT_EQ(Find(run, by_time).Satellite, "NOAA 18");
  EXPECT_EQ(Find(run, by_time).Outputs, std::vector<std::string>{settings.Dest + "/06151245.png"});
}

// The products a parameter asks for are among the outputs, and the calibration's notes reach
// the result: NOAA 14 is not in the calibration table, and only the note says so.
TEST_F(ArchiveRunTest, TheDecodersProductsAndCalibrationNotesReachTheResult) {
  const std::string recording = Write("06151235.wav", synth::TSynthClass::NOAA, 150);  // a telemetry frame
  TArchiveSettings settings = Settings();
  settings.DecoderParams[7] = "N G1.5 P:channels,thermal";
  const TArchiveRunResult run = RunAndCollect(settings, {PassList("p.txt", "06151230 N 15 NOAA 14\n")});

  const TRecordingResult& result = Find(run, recording);
  ASSERT_EQ(result.Status, TResultStatus::rsDecoded) << result.Reason;
  EXPECT_EQ(result.Parameters, "N G1.5 P:channels,thermal M:NOAA14");
  const std::string stem = settings.Dest + "/06151235";
  EXPECT_THAT(result.Outputs, UnorderedElementsAre(stem + ".png", stem + "-channel-a.png",
                                                   stem + "-channel-b.png", stem + "-thermal.png"));
  for (const std::string& output : result.Outputs) EXPECT_TRUE(fs::exists(output)) << output;
  EXPECT_THAT(result.Messages, ::testing::Contains(HasSubstr("\"NOAA14\" is not in the calibration table")));
}

// The parameter string names only NOAA 12, 14 and 15 (for other decoders); the decoder is
// still told the matched pass's satellite and calibrates with its set.
TEST_F(ArchiveRunTest, EachNoaaPassIsCalibratedWithItsOwnSatellitesSet) {
  synth::TSynthOptions options;
  options.Duration = 150;  // a telemetry frame
  options.Thermal.Satellite = "NOAA 18";
  const fs::path recording = dir_ / "src" / "06151235.wav";
  fs::create_directories(recording.parent_path());
  synth::WriteWave(recording, synth::Synthesise(options));
  TArchiveSettings settings = Settings();
  settings.DecoderParams[7] = "N G1.5 P:thermal";
  const TArchiveRunResult run = RunAndCollect(settings, {PassList("p.txt", "06151230 N 15 NOAA 18\n")});

  const TRecordingResult& result = Find(run, recording.string());
  ASSERT_EQ(result.Status, TResultStatus::rsDecoded) << result.Reason;
  EXPECT_EQ(result.Parameters, "N G1.5 P:thermal");
  EXPECT_THAT(result.Messages, ::testing::Contains(HasSubstr("calibrated field B as NOAA 18 channel 4")));
  EXPECT_THAT(result.Messages, ::testing::Not(::testing::Contains(HasSubstr("no satellite given"))));
}

// What stations really hold: SDR programs' 48 kHz stereo float under their own names, FLAC,
// a link to a recording, an I/Q baseband. Each is read as the importer reads it, in memory:
// nothing is written beside the recordings, and the images take the names an import gives.
TEST_F(ArchiveRunTest, OtherRecordersFilesAreReadAsTheImporterReadsThemWithoutAConvertedCopy) {
  const fs::path src = dir_ / "src";
  synth::TSynthOptions options;
  options.Class = synth::TSynthClass::NOAA;
  options.Duration = 70;
  options.SampleRate = 48000;
  synth::TRecording sdr = synth::Synthesise(options);
  sdr.Channels = 2;
  test::WriteSoundFile(src / "gqrx_20240615_123200_137100000.wav", sdr, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  test::WriteSoundFile(src / "SDRSharp_20240615_123300Z_137100000Hz_AF.wav", sdr,
                       SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  test::WriteSoundFile(src / "audio_137100000Hz_12-34-00_15-06-2024.wav", sdr,
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  options.SampleRate = 11025;
  const synth::TRecording plain = synth::Synthesise(options);
  test::WriteSoundFile(src / "06151235.flac", plain, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  fs::create_symlink(src / "gqrx_20240615_123200_137100000.wav", src / "06151236 link.wav");
  test::WriteTwoChannels(src / "SDRSharp_20240615_123700Z_137900000Hz_IQ.wav", 250000, 2.0);
  std::set<std::string> before;
  for (const auto& entry : fs::directory_iterator(src)) before.insert(entry.path().filename().string());

  TArchiveSettings settings = Settings();
  const TArchiveRunResult run = RunAndCollect(settings, {PassList("p.txt", "06151230 N 15 NOAA 15\n")});

  const struct {
    const char* Source;
    const char* Image;
    const char* Time;
  } decoded[] = {
      {"gqrx_20240615_123200_137100000.wav", "06151232_gqrx_137100000.png", "2024-06-15 12:32"},
      {"SDRSharp_20240615_123300Z_137100000Hz_AF.wav", "06151233_SDRSharp_137100000Hz_AF.png",
       "2024-06-15 12:33"},
      {"audio_137100000Hz_12-34-00_15-06-2024.wav", "06151234_audio_137100000Hz.png", "2024-06-15 12:34"},
      {"06151235.flac", "06151235.png", nullptr},
      {"06151236 link.wav", "06151236 link.png", nullptr},
  };
  for (const auto& d : decoded) {
    SCOPED_TRACE(d.Source);
    const TRecordingResult& result = Find(run, (src / d.Source).string());
    ASSERT_EQ(result.Status, TResultStatus::rsDecoded) << result.Reason;
    EXPECT_EQ(result.Satellite, "NOAA 15");
    EXPECT_EQ(result.Outputs.at(0), settings.Dest + "/" + d.Image);
    EXPECT_TRUE(fs::is_regular_file(result.Outputs.at(0)));
    if (d.Time != nullptr) {
      EXPECT_EQ(result.Time, d.Time);
      EXPECT_EQ(result.Year, 2024);
    }
    EXPECT_THAT(result.Messages, ::testing::Contains(HasSubstr("converted in memory")));
    for (const std::string& message : result.Messages) EXPECT_THAT(message, Not(HasSubstr("/proc/self/fd")));
  }
  // An I/Q recording is a Meteor pass's, and the list has none at its time.
  const TRecordingResult& iq = Find(run, (src / "SDRSharp_20240615_123700Z_137900000Hz_IQ.wav").string());
  EXPECT_EQ(iq.Status, TResultStatus::rsSkipped);
  EXPECT_EQ(iq.Reason, "No Meteor pass found");
  EXPECT_EQ(iq.ClassName, "LRPT");
  EXPECT_EQ(run.Summary.Decoded, 5u);

  std::set<std::string> after;
  for (const auto& entry : fs::directory_iterator(src)) after.insert(entry.path().filename().string());
  EXPECT_EQ(after, before);
}

// With "Use local time" on, a name the recorder wrote in UTC is taken in local time, as an
// import with --local-time names it, and the run's shift takes it back to the pass list's UTC.
TEST_F(ArchiveRunTest, AnotherRecordersUtcNameMeetsItsPassWhenNamesAreInLocalTime) {
  const test::ScopedTz berlin("Europe/Berlin");  // UTC+2 in June
  synth::TSynthOptions options;
  options.Class = synth::TSynthClass::NOAA;
  options.Duration = 70;
  options.SampleRate = 48000;
  const fs::path sdr = dir_ / "src" / "SDRSharp_20240615_123300Z_137100000Hz_AF.wav";
  test::WriteSoundFile(sdr, synth::Synthesise(options), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  TArchiveSettings settings = Settings();
  settings.UseLocalTime = true;
  settings.OffsetMinutes = -120;
  const TArchiveRunResult run = RunAndCollect(settings, {PassList("p.txt", "06151230 N 15 NOAA 15\n")});
  const TRecordingResult& result = Find(run, sdr.string());
  ASSERT_EQ(result.Status, TResultStatus::rsDecoded) << result.Reason;
  EXPECT_EQ(result.Time, "2024-06-15 12:33");
  EXPECT_EQ(result.Outputs.at(0), settings.Dest + "/06151433_SDRSharp_137100000Hz_AF.png");
}

TEST_F(ArchiveRunTest, RecursiveRunsMirrorTheFoldersReadLinkedFilesAndNeverEnterLinkedFolders) {
  const std::string top = Write("06151235.wav", synth::TSynthClass::NOAA);
  const std::string deep = Write("2019/06/06151236.wav", synth::TSynthClass::NOAA);
  fs::create_symlink(deep, dir_ / "src" / "06151237 link.wav");
  fs::create_directories(dir_ / "elsewhere");
  synth::TSynthOptions options;
  synth::WriteWave(dir_ / "elsewhere" / "06151238.wav", synth::Synthesise(options));
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "src" / "linked folder");
  const std::string list = PassList("p.txt", "06151230 N 15 NOAA 15\n");

  TArchiveSettings settings = Settings();
  const TArchiveRunResult flat = RunAndCollect(settings, {list});
  std::vector<std::string> flat_paths;
  for (const TRecordingResult& r : flat.Results) flat_paths.push_back(r.Relative);
  EXPECT_THAT(flat_paths, UnorderedElementsAre("06151235.wav", "06151237 link.wav"));
  EXPECT_EQ(Find(flat, (dir_ / "src" / "06151237 link.wav").string()).Status, TResultStatus::rsDecoded);

  settings.Recursive = true;
  settings.Jobs = 4;
  const TArchiveRunResult deep_run = RunAndCollect(settings, {list});
  std::vector<std::string> paths;
  for (const TRecordingResult& r : deep_run.Results) paths.push_back(r.Relative);
  EXPECT_THAT(paths, UnorderedElementsAre("06151235.wav", "06151237 link.wav", "2019/06/06151236.wav"));
  EXPECT_EQ(Find(deep_run, deep).Outputs, std::vector<std::string>{settings.Dest + "/2019/06/06151236.png"});
  EXPECT_EQ(Find(deep_run, top).Status, TResultStatus::rsAlreadyDone);
  EXPECT_TRUE(fs::is_regular_file(settings.Dest + "/2019/06/06151236.png"));
}

TEST_F(ArchiveRunTest, ABrokenRecordingFailsAloneAndNothingExistingIsReplaced) {
  const std::string good = Write("06151235.wav", synth::TSynthClass::NOAA);
  const std::string second = Write("06151236.wav", synth::TSynthClass::NOAA);
  // A recording cut short: its header promises 120 s, the file holds 70 (a copy that broke off).
  // What is there is decoded, and the result says it was cut.
  const std::string cut = Write("06151237 cut.wav", synth::TSynthClass::NOAA, 120);
  fs::resize_file(cut, 44 + 70 * 22050);
  // Something at the image's name that the already-done test does not take for an image (a
  // folder, as a name could also appear between that test and the end of the decode): the
  // decode must leave it as it is.
  fs::create_directories(dir_ / "out" / "06151236.png" / "keep");
  const std::string list = PassList("p.txt", "06151230 N 15 NOAA 15\n");
  const TArchiveRunResult run = RunAndCollect(Settings(), {list});

  EXPECT_EQ(Find(run, good).Status, TResultStatus::rsDecoded);
  EXPECT_EQ(Find(run, second).Status, TResultStatus::rsFailed);
  EXPECT_THAT(Find(run, second).Reason, HasSubstr("06151236.png"));
  EXPECT_TRUE(fs::is_directory(dir_ / "out" / "06151236.png" / "keep"));
  EXPECT_EQ(Find(run, cut).Status, TResultStatus::rsDecoded) << Find(run, cut).Reason;
  EXPECT_THAT(Find(run, cut).Messages,
              ::testing::Contains(
                  "truncated: its header says 120.0 s, the file holds 70.0 s; what is there was read"));
  EXPECT_EQ(run.Summary.Failed, 1u);
  EXPECT_TRUE(run.Summary.FatalError.empty());
  EXPECT_FALSE(run.Summary.Stopped);
  // Nothing but finished images in the destination: no temporary files.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_ / "out"))
    names.push_back(entry.path().filename().string());
  EXPECT_THAT(names, UnorderedElementsAre("06151235.png", "06151236.png", "06151237 cut.png"));
}

// Another run's claim, as a run over the same folders holds it while decoding: that recording
// is taken (neither decoded nor failed), the rest are decoded, and the claim stays its
// holder's. A claim's file left by a run killed after its image was in goes once the
// recording is found done.
TEST_F(ArchiveRunTest, ARecordingAnotherRunIsDecodingIsTakenAndAKilledRunsClaimIsCleared) {
  const std::string claimed = Write("06151235.wav", synth::TSynthClass::NOAA);
  const std::string free = Write("06151236.wav", synth::TSynthClass::NOAA);
  const std::string done = Write("06151237.wav", synth::TSynthClass::NOAA);
  fs::create_directories(dir_ / "out");
  test::WriteFile(dir_ / "out" / "06151237.png", "an image of an earlier run");
  const fs::path left = test::WriteFile(dir_ / "out" / ".06151237.decoding", "");
  const platform::TFileClaim other =
      platform::TFileClaim::TryTake((dir_ / "out" / ".06151235.decoding").string());
  ASSERT_TRUE(other.Held());
  const std::string list = PassList("p.txt", "06151230 N 15 NOAA 15\n");

  const TArchiveRunResult run = RunAndCollect(Settings(), {list});
  EXPECT_EQ(Find(run, claimed).Status, TResultStatus::rsTaken);
  EXPECT_EQ(Find(run, claimed).Reason, "another run over the same folders is decoding it");
  EXPECT_EQ(Find(run, free).Status, TResultStatus::rsDecoded);
  EXPECT_EQ(Find(run, done).Status, TResultStatus::rsAlreadyDone);
  EXPECT_EQ(run.Summary.Taken, 1u);
  EXPECT_EQ(run.Summary.Failed, 0u);
  EXPECT_EQ(run.Summary.Reached(), 3u);
  EXPECT_FALSE(run.Summary.Stopped);
  EXPECT_THAT(SummaryLine(run.Summary), HasSubstr("failed 0, taken 1 (by another run); 3 of 3 recordings"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "06151235.png"));
  EXPECT_TRUE(fs::exists(dir_ / "out" / ".06151235.decoding"));  // still the other run's
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(dir_ / "out" / ".06151236.decoding"));  // let go with its image in
}

// A destination that stops taking files in the middle of the run (here its folder is moved
// away and a file put in its place) stops the run at the recording that found it: the reason
// names the folder, and no later recording is analysed or decoded only to fail the same way.
TEST_F(ArchiveRunTest, ADestinationThatCannotBeWrittenStopsTheRunAtTheRecordingThatFoundIt) {
  std::vector<std::string> recordings;
  for (int i = 0; i < 5; ++i)
    recordings.push_back(Write("0615123" + std::to_string(i) + ".wav", synth::TSynthClass::NOAA));
  const std::string list = PassList("p.txt", "06151230 N 15 NOAA 15\n");
  TArchiveSettings settings = Settings();
  settings.Jobs = 1;

  class TBreakTheDestination : public IArchiveObserver {
   public:
    explicit TBreakTheDestination(const std::string& dest) : dest_(dest) {}
    void RecordingDone(const TRecordingResult& result, size_t, size_t) override {
      results.push_back(result);
      if (results.size() != 1) return;
      fs::rename(dest_, dest_ + " moved");
      test::WriteFile(dest_, "not a folder");
    }
    std::vector<TRecordingResult> results;

   private:
    std::string dest_;
  } observer(settings.Dest);
  std::atomic<int> analysed{0};
  TPassListSource passes({list});
  const platform::TSystemClock clock;
  TArchiveServices services{passes, clock,
                            [&analysed](const std::string& path, bool fax, float position, int32_t& tone,
                                        dsp::TSignalAverage* average, float& elapsed,
                                        analysis::TAnalysisLog* log, const dsp::TMessageHandler& show) {
                              ++analysed;
                              return analysis::AnalyseFile(path, fax, position, tone, average, elapsed, log,
                                                           show);
                            },
                            nullptr, &observer};
  const TArchiveSummary summary = RunArchive(settings, services);

  ASSERT_EQ(observer.results.size(), 2u);
  EXPECT_EQ(observer.results[0].Status, TResultStatus::rsDecoded);
  EXPECT_EQ(observer.results[1].Status, TResultStatus::rsFailed);
  EXPECT_THAT(summary.FatalError, HasSubstr("cannot make the destination folder '" + settings.Dest + "'"));
  EXPECT_TRUE(summary.Stopped);
  EXPECT_EQ(summary.Reached(), 2u);
  EXPECT_EQ(summary.Decoded, 1u);
  // Each of the two took one analysis (the analyser's first position names NOAA); none more.
  EXPECT_EQ(analysed.load(), 2);
  EXPECT_EQ(test::ReadFile(settings.Dest), "not a folder");
  EXPECT_EQ(std::distance(fs::directory_iterator(settings.Dest + " moved"), fs::directory_iterator()), 1);
}

// A name taken between the test that finds a recording undone and the end of its decode (here
// by a link to nowhere, which that test does not see) fails the recording with the reason, and
// leaves the name as it was; the run goes on.
TEST_F(ArchiveRunTest, AnImageWhoseNameIsTakenWhenItIsLinkedInFailsWithTheReason) {
  const std::string taken = Write("06151235.wav", synth::TSynthClass::NOAA);
  const std::string other = Write("06151236.wav", synth::TSynthClass::NOAA);
  const TArchiveSettings settings = Settings();
  fs::create_directories(settings.Dest);
  const fs::path link = fs::path(settings.Dest) / "06151235.png";
  fs::create_symlink("nowhere.png", link);
  const TArchiveRunResult run = RunAndCollect(settings, {PassList("p.txt", "06151230 N 15 NOAA 15\n")});

  const TRecordingResult& failed = Find(run, taken);
  EXPECT_EQ(failed.Status, TResultStatus::rsFailed);
  EXPECT_THAT(failed.Reason, HasSubstr(link.string() + ": a file of that name exists; it is left as it is"));
  EXPECT_THAT(failed.Outputs, IsEmpty());
  EXPECT_EQ(Find(run, other).Status, TResultStatus::rsDecoded);
  EXPECT_EQ(run.Summary.Failed, 1u);
  EXPECT_FALSE(run.Summary.Stopped);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "nowhere.png");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(settings.Dest))
    names.push_back(entry.path().filename().string());
  EXPECT_THAT(names, UnorderedElementsAre("06151235.png", "06151236.png"));
}

// A picture there lacking products is completed only as the NOAA picture it is: a recording
// the analyser now names another class is done with it, not decoded again into an image of
// another kind beside it.
TEST_F(ArchiveRunTest, APictureThereIsCompletedOnlyAsTheNoaaPictureItIs) {
  const std::string meteor = Write("06151410.wav", synth::TSynthClass::Meteor);
  TArchiveSettings settings = Settings();
  settings.Run.Products = "channel-a";
  fs::create_directories(settings.Dest);
  const fs::path picture = test::WriteFile(fs::path(settings.Dest) / "06151410.png", "an earlier picture");
  const TArchiveRunResult run = RunAndCollect(settings, {PassList("p.txt", "06151405 S 12 METEOR 3-5\n")});
  EXPECT_EQ(Find(run, meteor).Status, TResultStatus::rsAlreadyDone);
  EXPECT_EQ(test::ReadFile(picture), "an earlier picture");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(settings.Dest))
    names.push_back(entry.path().filename().string());
  EXPECT_THAT(names, UnorderedElementsAre("06151410.png"));
}

// Images decoded by a run without --gallery (or killed between an image and its card) get
// their cards when a later run finds them already done; images that have one keep it.
TEST_F(ArchiveRunTest, AGalleryOfAnArchiveDecodedBeforeGetsACardPerImage) {
  Write("06151235.wav", synth::TSynthClass::NOAA);
  Write("06151410.wav", synth::TSynthClass::Meteor);
  const std::string list = PassList("p.txt", "06151230 N 15 NOAA 15\n06151405 S 12 METEOR 3-5\n");
  const TArchiveSettings settings = Settings();
  EXPECT_EQ(RunAndCollect(settings, {list}).Summary.Decoded, 2u);

  const std::string folder = (dir_ / "gallery").string();
  {
    TGallery gallery(folder);
    const TArchiveRunResult again = RunAndCollect(settings, {list}, &gallery);
    EXPECT_EQ(again.Summary.AlreadyDone, 2u);
    gallery.WriteIndex();
  }
  const std::string cards = test::ReadFile(folder + "/cards.tsv");
  EXPECT_EQ(std::count(cards.begin(), cards.end(), '\n'), 2);
  EXPECT_THAT(cards, HasSubstr("METEOR%203-5\tMeteor\tsouthbound"));
  EXPECT_THAT(cards, HasSubstr("NOAA%2015\tNOAA\tnorthbound"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder + "/thumbs"), fs::directory_iterator()), 2);
  // Each thumbnail a whole grey JPEG, as wide as a thumbnail is.
  for (const auto& thumbnail : fs::directory_iterator(folder + "/thumbs")) {
    const image::TImage read = test::ReadImageFile(thumbnail.path());
    EXPECT_EQ(read.Width, static_cast<int>(kThumbnailWidth)) << thumbnail.path();
    EXPECT_EQ(read.Channels, 1) << thumbnail.path();
  }
  // A third run adds no card: both images have theirs.
  TGallery gallery(folder);
  RunAndCollect(settings, {list}, &gallery);
  EXPECT_EQ(test::ReadFile(folder + "/cards.tsv"), cards);
}

TEST_F(ArchiveRunTest, DryRunDecidesEverythingAndWritesNothing) {
  Write("06151235.wav", synth::TSynthClass::NOAA);
  TArchiveSettings settings = Settings();
  settings.DryRun = true;
  const TArchiveRunResult run = RunAndCollect(settings, {PassList("p.txt", "06151230 S 15 NOAA 14\n")});
  ASSERT_EQ(run.Results.size(), 1u);
  EXPECT_EQ(run.Results[0].Status, TResultStatus::rsWouldDecode);
  EXPECT_EQ(run.Results[0].Parameters, "S G1.5 M:NOAA14");
  EXPECT_FALSE(fs::exists(settings.Dest));
}

TEST(DestinationProblemTest, AFolderThatCannotTakeAFileIsNamed) {
  test::TempDir dir;
  EXPECT_EQ(DestinationProblem((dir / "new" / "folder").string()), std::nullopt);
  EXPECT_TRUE(fs::is_directory(dir / "new" / "folder"));
  EXPECT_THAT(DestinationProblem("/proc/self/cannot").value_or(""), HasSubstr("/proc/self/cannot"));
  test::WriteFile(dir / "file", "x");
  EXPECT_NE(DestinationProblem((dir / "file").string()), std::nullopt);
}

// ---- passes predicted from element sets

namespace predicted {

// NOAA 19 rises over New York (5 degrees minimum) at 12:35:17 on 1 March 2024, southbound for
// 10 minutes; its next pass rises at 14:14.
const std::string kElements = test::kNoaa19Elements + test::kMeteorM23Elements;

TPredictedPasses Passes() {
  orbit::TElementHistory history;
  history.ReadText(kElements, "weather.txt");
  return TPredictedPasses(std::move(history), orbit::TStation{40.7, -74.0, 10.0, 5.0});
}

}  // namespace predicted

TEST_F(ArchiveRunTest, ARecordingNoPassListLineMatchesTakesThePredictedPassInProgress) {
  const std::string inside = Write("2024/03011238.wav", synth::TSynthClass::NOAA);
  const std::string outside = Write("2024/03011300.wav", synth::TSynthClass::NOAA);
  const std::string listed = Write("2024/03011415.wav", synth::TSynthClass::NOAA);
  TArchiveSettings settings = Settings();
  settings.Recursive = true;
  settings.DryRun = true;
  // The list knows the night's pass and a later one only.
  TPassListSource list({PassList("p.txt", "202403010012 N 13 NOAA 19\n202403011414 S 14 NOAA 15\n")});
  const TPredictedPasses passes = predicted::Passes();
  const TArchiveRunResult run = RunAndCollect(settings, list, &passes);

  const TRecordingResult& a = Find(run, inside);
  EXPECT_EQ(a.Status, TResultStatus::rsWouldDecode);
  EXPECT_EQ(a.Satellite, "NOAA 19");
  EXPECT_EQ(a.PassId, "03011235");
  EXPECT_EQ(a.Direction, "southbound");
  EXPECT_EQ(a.Parameters, "S G1.5");
  EXPECT_EQ(a.Note, "pass predicted from the element sets: NOAA 19 03011235, 10 min");
  EXPECT_EQ(Find(run, outside).Reason, "No NOAA pass found");
  // A line of the list that matches wins over the prediction, without a note.
  EXPECT_EQ(Find(run, listed).Satellite, "NOAA 15");
  EXPECT_EQ(Find(run, listed).Note, "");
}

TEST_F(ArchiveRunTest, WithoutAnyPassListThePredictedPassesOfTheYearVetAndMatch) {
  const std::string matched = Write("2024/03011236.wav", synth::TSynthClass::NOAA);
  const std::string none = Write("2024/03011300.wav", synth::TSynthClass::NOAA);
  const std::string june = Write("2024/06011300.wav", synth::TSynthClass::NOAA);
  TArchiveSettings settings = Settings();
  settings.Recursive = true;
  settings.DryRun = true;
  const TPredictedPasses passes = predicted::Passes();
  TPredictedPassSource source(passes);
  const TArchiveRunResult run = RunAndCollect(settings, source);
  EXPECT_EQ(Find(run, matched).Satellite, "NOAA 19");
  EXPECT_EQ(Find(run, matched).Note, "");  // the year's predicted list matched it as any list would
  EXPECT_EQ(Find(run, none).Reason, "No NOAA pass found");
  // The days vetted are those the element sets reach (30 days either side of 1 March).
  EXPECT_EQ(source.PassesFor(2024).FirstPassDay, "0131");
  EXPECT_EQ(source.PassesFor(2024).LastPassDay, "0331");
  EXPECT_EQ(Find(run, june).Reason, "Not in pass list");
}

// An I/Q recording of a Meteor-M pass goes to the LRPT decoder with its pass's satellite and
// direction: the composite and its channels, the map placed by the packets' time stamps and
// the channels projected, all in the report's outputs.
TEST_F(ArchiveRunTest, AnIqRecordingOfAMeteorPassIsDecodedWithItsMapAndProjection) {
  constexpr double kStart = 1709275040;  // 2024-03-01 06:37:20 UTC, over the Adriatic
  const fs::path wav = dir_ / "src" / "2024" / "03010637.wav";
  fs::create_directories(wav.parent_path());
  TArchiveMaps maps{maps::LoadMapData(maps::kDefaultDataFolder, 'l'), {}, true};
  maps.History.ReadText(test::kMeteorM23Elements, "weather.txt");
  const orbit::TElementSet set =
      orbit::ParseElementSet(test::kMeteorM23Line1, test::kMeteorM23Line2, "METEOR-M2 3");
  const synth::TEarthPictures earth = synth::RenderEarth(*maps.Data.Land, maps::OrbitPosition(set), kStart,
                                                         80, std::nullopt, std::nullopt, maps::kMsuMrLrpt);
  const std::vector<synth::TPicture> channels{earth.Visible, earth.Visible, earth.Infrared};
  synth::TLrptSynthOptions options;
  options.Picture = &channels;
  options.Link.first_milliseconds = lrpt::StampMilliseconds(kStart);
  options.Link.esn0_db = 12.0;
  options.Link.paced = true;  // at the satellite's pace: the recording lasts as long as its scans
  synth::WriteLrptRecording(options, wav);
  // A carrier in noise in the same pass: no LRPT in it, passed over as a sound recording of no
  // type is.
  const fs::path carrier = dir_ / "src" / "2024" / "03010638.wav";
  test::WriteTwoChannels(carrier, 100000, 3.0);

  TArchiveSettings settings = Settings();
  settings.Recursive = true;
  TPassListSource passes({PassList("p.txt", "202403010630 S 14 METEOR-M2 3\n")});
  const platform::TSystemClock clock;
  TCollect collect;
  TArchiveServices services{passes, clock, nullptr, nullptr, &collect, nullptr, nullptr, &maps};
  RunArchive(settings, services);
  ASSERT_EQ(collect.results.size(), 2u);
  const auto find = [&](const fs::path& path) -> const TRecordingResult& {
    const auto at = std::find_if(collect.results.begin(), collect.results.end(),
                                 [&](const TRecordingResult& r) { return r.Path == path.string(); });
    return *at;
  };
  const TRecordingResult& noise = find(carrier);
  EXPECT_EQ(noise.Status, TResultStatus::rsSkipped);
  EXPECT_EQ(noise.Reason, "No LRPT signal");
  EXPECT_THAT(noise.Messages, ::testing::Contains(HasSubstr("no LRPT frames found")));
  const TRecordingResult& result = find(wav);
  ASSERT_EQ(result.Status, TResultStatus::rsDecoded)
      << result.Reason << " " << ::testing::PrintToString(result.Messages);
  EXPECT_EQ(result.ClassName, "LRPT");
  EXPECT_EQ(result.Satellite, "METEOR-M2 3");
  EXPECT_EQ(result.Direction, "southbound");
  EXPECT_THAT(result.Messages, ::testing::Contains(HasSubstr("I/Q baseband recording")));
  EXPECT_THAT(result.Messages, ::testing::Contains(HasSubstr("map: placed by the packets' time stamps")));
  const std::string stem = settings.Dest + "/2024/03010637";
  for (const std::string suffix : {".png", "-channel-1.png", "-channel-3.png", "-map.png", "-map-overlay.png",
                                   "-channel-1.tif", "-channel-3.tif"}) {
    SCOPED_TRACE(suffix);
    EXPECT_THAT(result.Outputs, ::testing::Contains(stem + suffix));
    EXPECT_TRUE(fs::is_regular_file(stem + suffix));
  }
  EXPECT_EQ(test::ReadImageFile(stem + "-map.png").Width, 1568);
}

}  // namespace
}  // namespace pellmark::archive
