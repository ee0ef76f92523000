// One recording's import: its start time and new name, the year folders, the fallback to the
// modification time, never overwriting, skipping what was imported before, dry runs, and
// failures that say why.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>

#include "import/ImportIndex.hpp"
#include "import/Importer.hpp"
#include "import/SoundFiles.hpp"
#include "support/KilledWriter.hpp"
#include "support/ScopedTz.hpp"
#include "support/TempDir.hpp"

namespace pellmark::import {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<int64_t>(::timegm(&tm));
}

void SetModified(const fs::path& path, int64_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class Importer : public ::testing::Test {
 protected:
  // A short stereo float recording at 48 kHz: what an SDR program writes.
  fs::path Source(const std::string& name, double seconds = 2.0) {
    synth::TSynthOptions options;
    options.Duration = seconds;
    options.SampleRate = 48000;
    synth::TRecording recording = synth::Synthesise(options);
    recording.Channels = 2;
    const fs::path path = dir_ / "in" / name;
    test::WriteSoundFile(path, recording, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    return path;
  }
  TImportOptions Options() const { return {dir_ / "out", false, false, false}; }

  test::TempDir dir_;
};

TEST_F(Importer, NamesComeFromTheStartTimeAndTheRestOfTheName) {
  struct TCase {
    const char* Source;
    const char* Output;
  };
  const TCase cases[] = {
      {"gqrx_20240615_123300_137100000.wav", "06151233_gqrx_137100000.wav"},
      {"SDRSharp_20200906_225810Z_137620000Hz_AF.wav", "09062258_SDRSharp_137620000Hz_AF.wav"},
      {"2024-06-15 12-33.flac.wav", "06151233_flac.wav"},
      {"audio_137100000Hz_12-33-00_15-06-2024.wav", "06151233_audio_137100000Hz.wav"},
      {"20240615T123300Z.wav", "06151233.wav"},
      {"06151233 NOAA 19.wav", "06151233 NOAA 19.wav"},
      {"rtl_1718454780.wav", "06151233_rtl.wav"},
  };
  TImporter importer(Options());
  for (const TCase& c : cases) {
    const TImportResult result = importer.Import(Source(c.Source));
    EXPECT_EQ(result.Action, TImportAction::Imported) << c.Source << ": " << result.Detail;
    EXPECT_EQ(result.Output, dir_ / "out" / c.Output) << c.Source;
    EXPECT_THAT(result.Detail, HasSubstr("from the name")) << c.Source;
  }
}

TEST_F(Importer, YearFoldersTakeTheYearOfTheStart) {
  TImportOptions options = Options();
  options.YearFolders = true;
  TImporter importer(options);
  const TImportResult named = importer.Import(Source("gqrx_20190102_030405_137100000.wav"));
  EXPECT_EQ(named.Output, dir_ / "out" / "2019" / "01020304_gqrx_137100000.wav");

  // Without a year in the name: the modification time's year, one less for a December name
  // written in January.
  const fs::path december = Source("12312350.wav");
  SetModified(december, UtcSeconds(2021, 1, 1, 0, 10, 0));
  EXPECT_EQ(importer.Import(december).Output, dir_ / "out" / "2020" / "12312350.wav");
  const fs::path june = Source("06151233.wav");
  SetModified(june, UtcSeconds(2021, 6, 15, 12, 45, 0));
  EXPECT_EQ(importer.Import(june).Output, dir_ / "out" / "2021" / "06151233.wav");

  // A source already in a year folder is of that year, whenever it was last written: the batch
  // run and the archive read the folder, and the import must file it where they will look.
  const fs::path foldered = Source("2018/07041859.wav");
  SetModified(foldered, UtcSeconds(2026, 3, 1, 9, 0, 0));
  EXPECT_EQ(importer.Import(foldered).Output, dir_ / "out" / "2018" / "07041859.wav");
  const fs::path renamed = Source("2019/gqrx_0704_1859.wav");  // no time in the name
  SetModified(renamed, UtcSeconds(2026, 3, 1, 9, 0, 0));
  EXPECT_EQ(importer.Import(renamed).Output.parent_path(), dir_ / "out" / "2026");
}

TEST_F(Importer, ANameWithoutATimeTakesTheModificationTimeLessTheDuration) {
  const fs::path source = Source("noaa pass.wav", 3.0);
  SetModified(source, UtcSeconds(2023, 7, 1, 10, 0, 2));  // started 09:59:59
  TImporter importer(Options());
  const TImportResult result = importer.Import(source);
  ASSERT_EQ(result.Action, TImportAction::Imported) << result.Detail;
  EXPECT_EQ(result.Output, dir_ / "out" / "07010959_noaa pass.wav");
  EXPECT_THAT(result.Detail,
              HasSubstr("start 2023-07-01 09:59:59 UTC from the modification time less the duration"));
  // The output keeps the source's modification time.
  struct stat st {};
  ASSERT_EQ(::stat(result.Output.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, UtcSeconds(2023, 7, 1, 10, 0, 2));
}

TEST_F(Importer, LocalTimeMovesOnlyTimesKnownAsUtc) {
  const test::ScopedTz zone("CET-1CEST,M3.5.0,M10.5.0/3");
  TImportOptions options = Options();
  options.LocalTime = true;
  TImporter importer(options);
  EXPECT_EQ(importer.Import(Source("SDRSharp_20200906_225810Z_137620000Hz_AF.wav")).Output,
            dir_ / "out" / "09070058_SDRSharp_137620000Hz_AF.wav");
  EXPECT_EQ(importer.Import(Source("gqrx_20240615_123300_137100000.wav")).Output,
            dir_ / "out" / "06151233_gqrx_137100000.wav");
}

TEST_F(Importer, NeverOverwritesAndNeverTouchesTheSource) {
  const fs::path source = Source("gqrx_20240615_123300_137100000.wav");
  const std::string original = test::ReadFile(source);
  test::WriteFile(dir_ / "out" / "06151233_gqrx_137100000.wav", "the user's own file");
  test::WriteFile(dir_ / "out" / "06151233_gqrx_137100000-1.wav", "another");
  TImporter importer(Options());
  const TImportResult result = importer.Import(source);
  EXPECT_EQ(result.Output, dir_ / "out" / "06151233_gqrx_137100000-2.wav");
  EXPECT_EQ(test::ReadFile(dir_ / "out" / "06151233_gqrx_137100000.wav"), "the user's own file");
  EXPECT_EQ(test::ReadFile(dir_ / "out" / "06151233_gqrx_137100000-1.wav"), "another");
  EXPECT_EQ(test::ReadFile(source), original);
  // No temporary file is left behind.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_ / "out")) {
    EXPECT_THAT(entry.path().filename().string(), ::testing::Not(HasSubstr("XXXX")));
    ++files;
  }
  EXPECT_EQ(files, 4);  // the two, the import and the index
}

TEST_F(Importer, ReimportIsSkippedWhileTheOutputIsThere) {
  const fs::path source = Source("gqrx_20240615_123300_137100000.wav");
  const fs::path output = dir_ / "out" / "06151233_gqrx_137100000.wav";
  {
    TImporter importer(Options());
    EXPECT_EQ(importer.Import(source).Action, TImportAction::Imported);
    // The same file again in the same run, and a copy from another folder.
    const TImportResult again = importer.Import(source);
    EXPECT_EQ(again.Action, TImportAction::AlreadyImported);
    EXPECT_EQ(again.Output, output);
    fs::create_directories(dir_ / "copy");
    fs::copy_file(source, dir_ / "copy" / source.filename());
    EXPECT_EQ(importer.Import(dir_ / "copy" / source.filename()).Action, TImportAction::AlreadyImported);
  }
  // A later run reads the index; a different recording of that minute is imported beside it.
  TImporter later(Options());
  EXPECT_EQ(later.Import(source).Action, TImportAction::AlreadyImported);
  const TImportResult longer = later.Import(Source("gqrx_20240615_123300_137500000.wav", 3.0));
  EXPECT_EQ(longer.Action, TImportAction::Imported);
  EXPECT_EQ(longer.Output, dir_ / "out" / "06151233_gqrx_137500000.wav");
  // Once the user deletes the output, the recording is imported again.
  fs::remove(output);
  EXPECT_EQ(later.Import(source).Action, TImportAction::Imported);
}

TEST_F(Importer, ADryRunDecidesButWritesNothing) {
  TImportOptions options = Options();
  options.DryRun = true;
  options.YearFolders = true;
  TImporter importer(options);
  const TImportResult first = importer.Import(Source("gqrx_20240615_123300_137100000.wav", 1.0));
  const TImportResult second = importer.Import(Source("gqrx_20240615_123300_137100000.flac", 1.0));
  EXPECT_EQ(first.Action, TImportAction::WouldImport);
  EXPECT_EQ(first.Output, dir_ / "out" / "2024" / "06151233_gqrx_137100000.wav");
  // Two sources of one new name are told apart, as the real import would.
  EXPECT_EQ(second.Output, dir_ / "out" / "2024" / "06151233_gqrx_137100000-1.wav");
  EXPECT_THAT(first.Notes, ::testing::ElementsAre(HasSubstr("shorter than a minute")));
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(Importer, FailuresSayWhyAndLeaveNothing) {
  test::WriteFile(dir_ / "in" / "20240615_123300.wav", "text, not sound");
  fs::create_directories(dir_ / "in" / "folder.wav");
  TImporter importer(Options());
  const struct {
    fs::path Path;
    const char* Why;
  } cases[] = {
      {dir_ / "in" / "20240615_123300.wav", "not a sound file libsndfile reads"},
      {dir_ / "in" / "folder.wav", "not a file"},
      {dir_ / "in" / "missing.wav", "No such file"},
  };
  for (const auto& c : cases) {
    const TImportResult result = importer.Import(c.Path);
    EXPECT_EQ(result.Action, TImportAction::Failed) << c.Path;
    EXPECT_THAT(result.Detail, HasSubstr(c.Why)) << c.Path;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()), 1);  // the index
}

// I/Q is not sound: mixed to one channel and resampled to 11025 Hz it would be noise, so an
// import only names and files it, byte for byte, and says why.
TEST_F(Importer, AnIqBasebandIsRenamedAndFiledButKeptAsItIs) {
  const fs::path iq = dir_ / "in" / "SDRSharp_20240615_123700Z_137900000Hz_IQ.wav";
  test::WriteTwoChannels(iq, 250000, 0.5);
  TImportOptions options = Options();
  options.YearFolders = true;
  TImporter importer(options);
  const TImportResult result = importer.Import(iq);
  ASSERT_EQ(result.Action, TImportAction::Imported) << result.Detail;
  EXPECT_EQ(result.Output, dir_ / "out" / "2024" / "06151237_SDRSharp_137900000Hz_IQ.wav");
  EXPECT_EQ(test::ReadFile(result.Output), test::ReadFile(iq));
  EXPECT_THAT(result.Notes, ::testing::ElementsAre(std::string(kIqNote)));
}

TEST_F(Importer, ACutOffRecordingIsImportedAsFarAsItGoesWithANote) {
  synth::TSynthOptions synth;
  synth.Duration = 4.0;
  const fs::path cut = dir_ / "in" / "gqrx_20240615_123300_137100000.wav";
  fs::create_directories(cut.parent_path());
  synth::WriteWave(cut, synth::Synthesise(synth));
  fs::resize_file(cut, 44 + 2 * 11025 * 3);
  TImporter importer(Options());
  const TImportResult result = importer.Import(cut);
  ASSERT_EQ(result.Action, TImportAction::Imported) << result.Detail;
  EXPECT_THAT(result.Notes, ::testing::Contains("truncated: its header says 4.0 s, the file holds 3.0 s; "
                                                "what is there was read"));
  EXPECT_EQ(test::ReadSoundFileFacts(result.Output).Frames, 11025 * 3);
}

// A FLAC announces its length in its stream info: cut off, it must be reported at the length
// it holds (the output's), with the note, never at the announced one. A cut that leaves no
// sound at all fails, and a failed import is not listed as imported: the next run tries again.
TEST_F(Importer, ACutOffFlacIsImportedAtItsTrueLengthAndAFailedOneIsNotListed) {
  synth::TSynthOptions synth;
  synth.Duration = 8.0;
  const fs::path whole = dir_ / "whole.flac";
  test::WriteSoundFile(whole, synth::Synthesise(synth), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const std::string bytes = test::ReadFile(whole);
  const fs::path cut =
      test::WriteFile(dir_ / "in" / "gqrx_20240615_123300_137100000.flac", bytes.substr(0, bytes.size() / 2));
  // The first audio frame starts with the sync code 0xFFF8, after the metadata.
  const size_t first_frame = bytes.find("\xff\xf8", 42);
  ASSERT_NE(first_frame, std::string::npos);
  const fs::path empty =
      test::WriteFile(dir_ / "in" / "gqrx_20240615_124500_137100000.flac", bytes.substr(0, first_frame));

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    TImporter importer(Options());
    const TImportResult result = importer.Import(cut);
    if (run == 0) {
      ASSERT_EQ(result.Action, TImportAction::Imported) << result.Detail;
      const sf_count_t frames = test::ReadSoundFileFacts(result.Output).Frames;
      EXPECT_GT(frames, 11025 * 2);
      EXPECT_LT(frames, 11025 * 6);
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "1 channel, %.1f s;", static_cast<double>(frames) / 11025);
      EXPECT_THAT(result.Detail, HasSubstr(seconds));
      EXPECT_THAT(result.Notes, ::testing::Contains(HasSubstr("truncated: its header says 8.0 s")));
    } else {
      EXPECT_EQ(result.Action, TImportAction::AlreadyImported) << result.Detail;
    }
    const TImportResult failed = importer.Import(empty);
    EXPECT_EQ(failed.Action, TImportAction::Failed);
    EXPECT_THAT(failed.Detail, HasSubstr("its header says 8.0 s, the file holds none of it"));
  }
  EXPECT_EQ(test::FolderNames(dir_ / "out"),
            (std::vector<std::string>{kIndexFileName, "06151233_gqrx_137100000.wav"}));
  const TImportIndex index(dir_ / "out", true);
  ASSERT_EQ(index.Records().size(), 1u);
  EXPECT_EQ(index.Records()[0].SourceName, cut.filename());
}

// An import killed while it writes its output leaves no file under the output's name, and
// whatever it left is gone once the next import of the recording is done; the user's hidden
// files stay.
TEST_F(Importer, AKilledImportLeavesNothingTheNextOneKeeps) {
  const fs::path source = Source("gqrx_20240615_123300_137100000.wav");
  fs::create_directories(dir_ / "out");
  test::WriteFile(dir_ / "out" / ".06151233_gqrx_137100000.wav.notes", "the user's");
  test::RunKilledMidWrite([&] { TImporter(Options()).Import(source); });
  EXPECT_FALSE(fs::exists(dir_ / "out" / "06151233_gqrx_137100000.wav"));

  const TImportResult result = TImporter(Options()).Import(source);
  ASSERT_EQ(result.Action, TImportAction::Imported) << result.Detail;
  EXPECT_EQ(result.Output, dir_ / "out" / "06151233_gqrx_137100000.wav");
  EXPECT_EQ(test::FolderNames(dir_ / "out"),
            (std::vector<std::string>{".06151233_gqrx_137100000.wav.notes", kIndexFileName,
                                      "06151233_gqrx_137100000.wav"}));
  EXPECT_EQ(test::ReadFile(dir_ / "out" / ".06151233_gqrx_137100000.wav.notes"), "the user's");
}

// Killed after its output got its name and before the index listed it, an import leaves a
// complete output that no line names. The next import of that source keeps and lists it instead
// of converting again beside it (-1); a file of the name that is not that output (another
// modification time, another size, another import's) is still passed over.
TEST_F(Importer, AnOutputTheIndexMissedIsKeptNotMadeTwice) {
  const fs::path source = Source("gqrx_20240615_123300_137100000.wav");
  const fs::path other = Source("gqrx_20240615_123300_137100000.flac", 3.0);
  SetModified(source, UtcSeconds(2024, 6, 15, 12, 35, 0));
  SetModified(other, UtcSeconds(2024, 6, 15, 12, 35, 0));
  const fs::path output = dir_ / "out" / "06151233_gqrx_137100000.wav";
  ASSERT_EQ(TImporter(Options()).Import(source).Output, output);
  // What the kill leaves: the output, and an index without its line.
  test::WriteFile(dir_ / "out" / kIndexFileName, "");

  {
    TImporter importer(Options());
    // Another recording of the same name and time, but not of that length: not its output.
    const TImportResult beside = importer.Import(other);
    ASSERT_EQ(beside.Action, TImportAction::Imported) << beside.Detail;
    EXPECT_EQ(beside.Output, dir_ / "out" / "06151233_gqrx_137100000-1.wav");
    const TImportResult kept = importer.Import(source);
    EXPECT_EQ(kept.Action, TImportAction::AlreadyImported) << kept.Detail;
    EXPECT_EQ(kept.Output, output);
    EXPECT_EQ(test::FolderNames(dir_ / "out"),
              (std::vector<std::string>{kIndexFileName, "06151233_gqrx_137100000-1.wav",
                                        "06151233_gqrx_137100000.wav"}));
  }
  // Listed now: a later run finds it by the index.
  EXPECT_EQ(TImporter(Options()).Import(source).Detail, "same name, size and start time");

  // Touched since, the file is the user's: the source is imported beside it.
  test::WriteFile(dir_ / "out" / kIndexFileName, "");
  SetModified(output, UtcSeconds(2024, 6, 15, 12, 36, 0));
  EXPECT_EQ(TImporter(Options()).Import(source).Output, dir_ / "out" / "06151233_gqrx_137100000-2.wav");
}

TEST_F(Importer, AFolderGivesItsSoundFilesButNotTheDestinationOrHiddenOnes) {
  for (const char* name : {"in/b.wav", "in/a.flac", "in/sub/c.ogg", "in/.hidden.wav", "in/.cache/d.wav",
                           "in/notes.txt", "in/out/06151233.wav"}) {
    test::WriteFile(dir_ / name, "x");
  }
  std::vector<std::string> problems;
  const fs::path args[] = {dir_ / "in", dir_ / "in" / "notes.txt"};
  const std::vector<fs::path> sources = CollectSources(args, dir_ / "in" / "out", problems);
  EXPECT_THAT(sources, ::testing::ElementsAre(dir_ / "in" / "a.flac", dir_ / "in" / "b.wav",
                                              dir_ / "in" / "sub" / "c.ogg", dir_ / "in" / "notes.txt"));
  EXPECT_TRUE(problems.empty());
}

}  // namespace
}  // namespace pellmark::import
