#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RunFixture.hpp"
#include "batch/BatchRun.hpp"
#include "platform/RunLock.hpp"
#include "support/WavWriter.hpp"

namespace pellmark::batch::test {
namespace {

using analysis::scMeteor;
using analysis::scNOAA;
using analysis::scSich;
using analysis::scUnknown;
using synth::TSynthClass;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// The samples take 60 * 11025 * 2 = 1323000 bytes and the header 44; the log lines below print the
// total.
constexpr int64_t kMinuteFile = 1323044;  // 60 s of 16-bit mono at 11025 Hz, with its header

// A line holds the start as month, day, hour and minute, then direction, minutes and satellite.
// The first pass runs from 12:30 to 12:45, so recordings named 12:35 and 12:36 both fall in it.
const std::vector<std::string> kPasses = {"06151230 N 15 NOAA 14", "06151405 S 12 METEOR 3-5",
                                          "06151615 N 10 OKEAN 4"};

class BatchRunTest : public RunTest {};

TEST(BatchRunNamesTest, DestinationAndAlreadyDoneNames) {
  EXPECT_EQ(DestinationName("/a/b c/06151230.wav", "/img"), "/img/06151230.wav");
  // The separator is added without a look at the folder's end, so a trailing slash is doubled,
  // which the file system reads as one.
  EXPECT_EQ(DestinationName("06151230.wav", "/img/"), "/img//06151230.wav");
  // No destination folder is the recording's own folder, never the root.
  EXPECT_EQ(DestinationName("/a/06151230.wav", ""), "/a/06151230.wav");
  EXPECT_EQ(DestinationName("06151230.wav", ""), "06151230.wav");
  EXPECT_EQ(AlreadyDoneStem("/a/06151230.wav", ""), "/a/06151230");
  // The extension is what follows the last dot of the file name: .x stays, and the dot in the
  // folder /a.b is not taken for one when the name has none.
  EXPECT_EQ(ChangeFileExt("/a.b/06151230.x.wav", ".png"), "/a.b/06151230.x.png");
  EXPECT_EQ(ChangeFileExt("/a.b/06151230", ".png"), "/a.b/06151230.png");
  EXPECT_EQ(ChangeFileExt("/a/06151230.BMP", ""), "/a/06151230");
  EXPECT_TRUE(IsBitmapRecording("/a/x.Bmp"));
  EXPECT_FALSE(IsBitmapRecording("/a.bmp/x.wav"));
  EXPECT_EQ(AlreadyDoneStem("/a/06151230 x.wav", "/img"), "/img/06151230 x");
  // A bitmap is looked up with -a after its stem, so a picture made from a WAV of the same name
  // does not mark it as done.
  EXPECT_EQ(AlreadyDoneStem("/a/06151230.BMP", "/img"), "/img/06151230-a");
}

// Synthesised recordings through the real analyser, the pass list and the companion doubles.
TEST_F(BatchRunTest, EachRecordingReachesTheDecoderWithItsPassAndASecondRunFindsThemDone) {
  const auto [noaa, meteor, sich, noise, wrong_rate, late] = WriteMixedFolder();

  TMainCore& core = StartRun(kPasses);
  core.SetGenerateOverlay(true);
  core.SetRenameOverlay(true);
  core.ProcessFolder();

  EXPECT_THAT(view_.Lines(TViewList::vlFilesFound), ElementsAre(noaa, meteor, sich, noise, wrong_rate, late));
  const std::string noaa_image = InDest("06151235 noaa.png");
  const std::string noaa_run = noaa + " " + noaa_image + " N C1 H G1.5 F11022 2HLS M:NOAA14";
  const std::string meteor_run = meteor + " " + InDest("06151410 meteor.jpg") + " S C1 H G1.4 B F11035";
  // A Sich recording goes with the Okean pass, and the entry follows the pass's class.
  const std::string sich_run = sich + " " + InDest("06151620 sich.jpg") + " N C1 G2.2 F11026";
  // The recording filed as "File in use:  " gets its reason in the log (largest file first),
  // and how to read it after all.
  const std::string wrong_rate_reason =
      "Could not process " + wrong_rate +
      ": Error in AnalyseFile: Expect sample rate to be 11025. (it is WAV 16-bit at 22050 Hz; `pellmark "
      "import` "
      "converts it to 11025 Hz for this run, `pellmark archive` reads it as it is)";
  EXPECT_THAT(
      view_.Lines(TViewList::vlProcessingLog),
      ElementsAre(
          wrong_rate_reason, "Found file:  " + noaa + ", analysing", "  1323044 bytes  NOAA",
          "  Pass details found: 06151230, NOAA 14, Northbound, 15 minutes.", "  Run: " + noaa_run, "",
          "  Creating overlay: " + InResults("06151230ovl.bmp"), "", "Found file:  " + meteor + ", analysing",
          "  1323044 bytes  Meteor", "  Pass details found: 06151405, METEOR 3-5, Southbound, 12 minutes.",
          "  Run: " + meteor_run, "", "Found file:  " + sich + ", analysing", "  1323044 bytes  Sich",
          "  Pass details found: 06151615, OKEAN 4, Northbound, 10 minutes.", "  Run: " + sich_run, ""));
  EXPECT_THAT(
      view_.Lines(TViewList::vlFilesSkipped),
      ElementsAre("File in use:  " + wrong_rate, "No NOAA pass found:  " + late, "Unknown type:  " + noise));
  // The blanks of the paths reach the decoder as they are, in its one argument.
  EXPECT_THAT(DecoderCalls(), ElementsAre(noaa_run, meteor_run, sich_run));
  // Only the NOAA recording gets an overlay, in the results folder, named after it.
  EXPECT_THAT(TrackerCalls(), ElementsAre("06151230|" + Results().substr(0, Results().size() - 1)));
  for (const char* ending : {"ovl.bmp", "pass.dat", "ovl.txt"}) {
    EXPECT_TRUE(fs::exists(InResults(std::string("06151235 noaa") + ending))) << ending;
    EXPECT_FALSE(fs::exists(InResults(std::string("06151230") + ending))) << ending;
  }
  EXPECT_TRUE(fs::exists(noaa_image));
  EXPECT_EQ(view_.application_title, "Pellmark - done");
  EXPECT_EQ(view_.window_caption, core.MainTitle());

  core.ProcessFolder();
  EXPECT_THAT(view_.Lines(TViewList::vlProcessingLog), ElementsAre(wrong_rate_reason));
  EXPECT_THAT(
      view_.Lines(TViewList::vlFilesSkipped),
      ElementsAre("Already done:  " + noaa, "Already done:  " + meteor, "Already done:  " + sich,
                  "File in use:  " + wrong_rate, "No NOAA pass found:  " + late, "Unknown type:  " + noise));
  EXPECT_EQ(DecoderCalls().size(), 3u);
}

// Which file in the destination folder makes a recording "done"; none of them is analysed.
TEST_F(BatchRunTest, AnImageOfTheRecordingInTheDestinationMeansAlreadyDone) {
  struct Case {
    const char* recording;
    const char* image;  // in Dest()
    bool done;
  };
  // For a WAV, a png, jpg or bmp of the same stem counts and a gif does not. For a bitmap the
  // picture's stem must end in -a, whatever the case of the bitmap's own extension.
  const Case cases[] = {
      {"06151235.wav", "06151235.png", true},    {"06151235.wav", "06151235.jpg", true},
      {"06151235.wav", "06151235.bmp", true},    {"06151235.wav", "06151235.gif", false},
      {"06151235.wav", "06151235-a.png", false}, {"06151235.bmp", "06151235-a.jpg", true},
      {"06151235.bmp", "06151235.png", false},   {"06151235.BMP", "06151235-a.bmp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.recording) + " with " + c.image);
    // Both folders are emptied for each case, or the recording and picture of the one before would
    // be found too.
    fs::remove_all(Source());
    fs::remove_all(Dest());
    const std::string recording = WriteBlank(c.recording, 1400000);
    pellmark::test::WriteFile(InDest(c.image), "picture");
    FakeAnalyser({});  // every analysis fails: "File in use:  "
    TMainCore& core = StartRun(kPasses);
    core.DecoderParams().clear();
    core.SetProcessBitmaps(true);
    core.ProcessFolder();
    if (c.done) {
      EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped), ElementsAre("Already done:  " + recording));
      EXPECT_THAT(analysed_, IsEmpty());
    } else {
      // A recording that is not done can end in different ways, as the failing analyser is asked
      // about a WAV but not about a bitmap, so this rules out just the done line.
      EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped),
                  ::testing::Not(ElementsAre("Already done:  " + recording)));
    }
  }
}

TEST_F(BatchRunTest, TheAnalyserIsAskedAtThreePositionsAndEachRecordingEndsInOneSkipLineOrTheLog) {
  const std::string third = WriteBlank("06151235 third.wav", kMinuteFile);
  const std::string never = WriteBlank("06151300 never.wav", kMinuteFile);
  const std::string no_pass = WriteBlank("06151500 nopass.wav", kMinuteFile);
  const std::string first = WriteBlank("06151620 first.wav", kMinuteFile);
  const std::string broken = WriteBlank("06151700 broken.wav", kMinuteFile);
  // The lists hold the answers in the order of asking. An empty list means unknown at each
  // position, and a file that is not named here makes the analyser fail, as the broken one does.
  FakeAnalyser({{"06151235 third.wav", {scUnknown, scUnknown, scNOAA}},
                {"06151300 never.wav", {}},
                {"06151500 nopass.wav", {scMeteor}},
                {"06151620 first.wav", {scSich}}});
  TMainCore& core = StartRun(kPasses);
  // Without entries the parameter string is the model suffix alone: only the NOAA 14 pass
  // gets one, so the Sich recording with its Okean pass is not decoded, without a word.
  core.DecoderParams().clear();
  core.ProcessFolder();

  // The middle is tried first, then 0.4 and 0.6, and the first known class ends the search. A
  // failure ends it as well: the broken file is asked about once.
  EXPECT_THAT(analysed_,
              ElementsAre("06151235 third.wav@0.5", "06151235 third.wav@0.4", "06151235 third.wav@0.6",
                          "06151300 never.wav@0.5", "06151300 never.wav@0.4", "06151300 never.wav@0.6",
                          "06151500 nopass.wav@0.5", "06151620 first.wav@0.5", "06151700 broken.wav@0.5"));
  EXPECT_THAT(
      view_.Lines(TViewList::vlFilesSkipped),
      ElementsAre("File in use:  " + broken, "No Meteor pass found:  " + no_pass, "Unknown type:  " + never));
  // The Sich recording's entry stops after its pass details, with no Run line. The unknown and the
  // unmatched recording leave nothing in the log.
  EXPECT_THAT(view_.Lines(TViewList::vlProcessingLog),
              ElementsAre("Found file:  " + third + ", analysing", "  1323044 bytes  NOAA",
                          "  Pass details found: 06151230, NOAA 14, Northbound, 15 minutes.",
                          "  Run: " + third + " " + InDest("06151235 third.png") + "  M:NOAA14", "",
                          "Found file:  " + first + ", analysing", "  1323044 bytes  Sich",
                          "  Pass details found: 06151615, OKEAN 4, Northbound, 10 minutes.",
                          "Could not process " + broken + ": cannot read " + broken));
  // The last candidate is the first one analysed, so this is the recording whose class came at the
  // third position.
  const auto& file = *core.Candidates().ObjectAs<TSatelliteSignalFile>(core.Candidates().Count() - 1);
  EXPECT_EQ(file.Path, third);
  EXPECT_EQ(file.SatClass, scNOAA);
  EXPECT_EQ(file.SatClassName, "NOAA");
  EXPECT_THAT(DecoderCalls(), ElementsAre(third + " " + InDest("06151235 third.png") + "  M:NOAA14"));
}

// The player refuses a float WAV at every attempt of the analyser: the user hears of it once
// per file and run, with the file named, and the file is of unknown type.
TEST_F(BatchRunTest, AFileThatIsNotPcmIsReportedOncePerRunNamingIt) {
  pellmark::test::WavFormat float_format;
  // Format tag 3 is IEEE float in a WAV header, which goes with the 32-bit samples; PCM would be
  // 1.
  float_format.FormatTag = 3;
  float_format.BitsPerSample = 32;
  const std::string samples(1400000, '\0');
  const std::string a =
      pellmark::test::WriteFile(InSource("06151235 a.wav"), pellmark::test::PcmWav(float_format, samples))
          .string();
  // Two more bytes make b the larger file, so it is worked on first and its message comes before
  // a's; the skipped list is in text order and has a first.
  const std::string b = pellmark::test::WriteFile(InSource("06151236 b.wav"),
                                                  pellmark::test::PcmWav(float_format, samples + "xx"))
                            .string();
  TMainCore& core = StartRun(kPasses);
  // The second round shows that the memory of what was reported ends with the run: both files are
  // reported again by the same core.
  for (int run = 0; run < 2; ++run) {
    view_.messages.clear();
    core.ProcessFolder();
    EXPECT_THAT(view_.messages,
                ElementsAre("File is not a PCM file\r\r" + b, "File is not a PCM file\r\r" + a));
    EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped),
                ElementsAre("Unknown type:  " + a, "Unknown type:  " + b));
  }
}

// A recording the analyser cannot take is filed as "File in use", as always; when it is an I/Q
// baseband recording (the Meteor passes an SDR station keeps beside its APT ones) it is a kind
// of recording no decoder here reads, not a failure, so a run over such a folder ends as
// handled. A file at the same rate that is not I/Q still fails.
TEST_F(BatchRunTest, AnIqRecordingIsSkippedAsSuchWhileAnotherFileTheAnalyserRefusesFails) {
  pellmark::test::WavFormat format;
  format.Channels = 2;
  format.SampleRate = 150000;
  // Two balanced halves that do not follow each other, as in-phase and quadrature samples are;
  // the stereo file carries one signal in both channels.
  std::string iq, stereo;
  uint32_t state = 1;
  for (int i = 0; i < 400000; ++i) {
    int16_t halves[2];
    for (int16_t& half : halves) {
      state = state * 1664525u + 1013904223u;
      half = static_cast<int16_t>(static_cast<int32_t>(state >> 16) - 32768) / 4;
    }
    iq.append(reinterpret_cast<const char*>(halves), sizeof halves);
    halves[1] = halves[0];
    stereo.append(reinterpret_cast<const char*>(halves), sizeof halves);
  }
  const std::string iq_path =
      pellmark::test::WriteFile(InSource("06151235 iq.wav"), pellmark::test::PcmWav(format, iq)).string();
  const std::string stereo_path =
      pellmark::test::WriteFile(InSource("06151236 stereo.wav"), pellmark::test::PcmWav(format, stereo))
          .string();
  TMainCore& core = StartRun(kPasses);
  core.ProcessFolder();
  EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped),
              ElementsAre("File in use:  " + iq_path, "File in use:  " + stereo_path));
  ASSERT_EQ(view_.results.size(), 2u);
  // Each outcome names its kind.
  std::map<std::string, TRecordingResult> by_outcome;
  for (size_t i = 0; i < view_.results.size(); ++i) by_outcome[view_.outcomes[i]] = view_.results[i];
  EXPECT_EQ(by_outcome.at("skipped: an I/Q baseband recording, which no decoder here reads yet"),
            TRecordingResult::rrSkipped);
  EXPECT_EQ(by_outcome.at("failed: Error in AnalyseFile: Expect sample rate to be 11025."),
            TRecordingResult::rrFailed);
}

// A run over what an import with year folders leaves (SOURCE/2018/07041859.wav), or over an SDR
// program's files, finds nothing it may take: it says why and what would, and its skip lines
// stay as they are.
TEST_F(BatchRunTest, WhatTheScanLeavesIsNamedWithTheCommandThatTakesIt) {
  WriteBlank("2018/07041859.wav", 1400000);
  WriteBlank("2019/06/06151235.wav", 1400000);
  WriteBlank("notes/readme.txt", 10);          // holds no recording: not named
  WriteBlank(".cache/06151235.wav", 1400000);  // hidden: not named
  WriteBlank("06151240.flac", 5000);
  const std::string gqrx = WriteBlank("gqrx_20240615_123200_137100000.wav", 1400000);
  const std::string record = WriteBlank("RECORD.WAV", 1400000);  // no time at all: no hint
  TMainCore& core = StartRun(kPasses);
  core.ProcessFolder();
  EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped),
              ElementsAre("Invalid month:  " + gqrx, "Invalid month:  " + record));
  EXPECT_THAT(
      view_.Lines(TViewList::vlProcessingLog),
      ElementsAre(
          "Recordings in subfolders of " + Source() +
              " are not looked at: 2018, 2019. Choose one of them as the source folder, or decode "
              "them all with `pellmark archive --recursive`.",
          "Sound files other than WAV are not read: 06151240.flac; `pellmark import` converts them for "
          "this run; `pellmark archive` reads them as they are.",
          "Skipped as \"Invalid month\", named by other recorders: gqrx_20240615_123200_137100000.wav; "
          "`pellmark import` converts them for this run; `pellmark archive` reads them as they are."));
}

TEST_F(BatchRunTest, ABitmapIsMatchedAsNoaaWithoutAnalysisAndDecodedToANameWithoutExtension) {
  const std::string bitmap = WriteBlank("06151235.bmp", 250000);
  const std::string wave = WriteBlank("06151410.wav", kMinuteFile);
  FakeAnalyser({{"06151410.wav", {scMeteor}}});
  TMainCore& core = StartRun(kPasses);
  core.SetProcessBitmaps(true);
  core.SetGenerateOverlay(true);
  core.ProcessFolder();

  EXPECT_THAT(view_.Lines(TViewList::vlFilesFound), ElementsAre(bitmap, wave));
  EXPECT_THAT(analysed_, ElementsAre("06151410.wav@0.5"));  // bitmaps first, as found
  EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped), IsEmpty());
  const std::vector<std::string> log = view_.Lines(TViewList::vlProcessingLog);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], "  250000 bytes  NOAA");
  const std::string bitmap_run = bitmap + " " + InDest("06151235") + " N C1 H G1.5 F11022 2HLS M:NOAA14";
  EXPECT_THAT(DecoderCalls(),
              ElementsAre(bitmap_run, wave + " " + InDest("06151410.jpg") + " S C1 H G1.4 B F11035"));
  EXPECT_THAT(TrackerCalls(), ::testing::SizeIs(1));  // a bitmap counts as NOAA for the overlay
}

// Esc is seen only at the next wait step: here in the decoder's start wait, which does not
// stop for it; the run wait then ends after one step, no overlay is made and the next
// recording is never looked at. The decoder is left running.
TEST_F(BatchRunTest, EscDuringARunEndsItAfterTheCurrentRecording) {
  WriteBlank("06151235 a.wav", kMinuteFile);
  WriteBlank("06151236 b.wav", kMinuteFile);
  // Both recordings fall in the 12:30 NOAA pass, so without Esc the second would be analysed and
  // decoded as well.
  FakeAnalyser({{"06151235 a.wav", {scNOAA}}, {"06151236 b.wav", {scNOAA}}});
  SetDecoderMode("overrun");
  TMainCore& core = StartRun(kPasses);
  core.SetGenerateOverlay(true);
  // The view double calls this when the core lets pending messages through, and the title tells
  // the phase; 27 is the key code of Esc.
  view_.on_process_messages = [&] {
    if (view_.application_title == "Starting...") core.FormKeyPress(27);
  };
  core.ProcessFolder();

  EXPECT_THAT(analysed_, ElementsAre("06151235 a.wav@0.5"));
  EXPECT_THAT(DecoderCalls(), ::testing::SizeIs(1));
  EXPECT_EQ(phase_sleep_.Count(TWait::Run), 1);
  EXPECT_EQ(phase_sleep_.Count(TWait::Overlay), 0);
  EXPECT_EQ(phase_sleep_.Count(TWait::Pause), 0);  // the image is not there yet
  EXPECT_THAT(TrackerCalls(), IsEmpty());
  // The request stays set after the run, the decoder is still at work, and the commands come back
  // nevertheless.
  EXPECT_TRUE(core.StopRequested());
  EXPECT_TRUE(core.DecoderRunning());
  EXPECT_EQ(view_.application_title, "Pellmark - done");
  EXPECT_TRUE(view_.button_enabled.at(TViewButton::vbGo));
}

TEST_F(BatchRunTest, TheWindowShowsTheRunAndGetsItsCommandsBackAtTheEnd) {
  const std::string recording = WriteBlank("06151235.wav", kMinuteFile);
  FakeAnalyser({{"06151235.wav", {scNOAA}}});
  TMainCore& core = StartRun(kPasses);
  std::vector<std::string> seen;
  // Runs inside ProcessFolder, when the core lets messages through. The first block fills seen
  // with 1 + 3 + 1 + 1 = 6 entries and so runs once; the size of 6 then opens the second block,
  // whose own entry closes it.
  view_.on_process_messages = [&] {
    if (seen.empty() && view_.application_title == "Starting...") {
      seen.push_back("go " + std::to_string(view_.button_enabled.at(TViewButton::vbGo)) + " reload " +
                     std::to_string(view_.button_enabled.at(TViewButton::vbReload)));
      for (TViewMenuItem item :
           {TViewMenuItem::vmOpenFolder, TViewMenuItem::vmLoadPassList, TViewMenuItem::vmAppendPassList}) {
        seen.push_back("menu " + std::to_string(view_.menu_enabled.at(item)));
      }
      seen.push_back(view_.window_caption);
      seen.push_back("timeout " + std::to_string(view_.button_visible.at(TViewButton::vbTimeout)) + " " +
                     view_.button_captions.at(TViewButton::vbTimeout));
      // Nothing may start a second run or replace the passes under this one.
      view_.folder_answers.push_back(Source());
      core.ButtonGoClick();
      core.MenuFileOpenClick();
      core.ProcessFolder();
      core.ButtonReloadClick();
      view_.file_answers.push_back(Results() + "PassList.txt");
      core.MenuPasslistLoadClick();
    }
    if (seen.size() == 6 && view_.application_title.ends_with("counting")) {
      seen.push_back(view_.application_title + " / " + view_.button_captions.at(TViewButton::vbTimeout));
    }
  };
  core.ProcessFolder();

  EXPECT_THAT(seen,
              ElementsAre("go 0 reload 0", "menu 0", "menu 0", "menu 0",
                          recording + " " + InDest("06151235.png") + " N C1 H G1.5 F11022 2HLS M:NOAA14",
                          "timeout 1 Waiting for Dunmerrow to start ...",
                          "300.0 seconds and counting / 300.0 seconds and counting"));
  EXPECT_THAT(view_.dialog_requests, IsEmpty());
  EXPECT_THAT(DecoderCalls(), ::testing::SizeIs(1));
  EXPECT_EQ(phase_sleep_.Count(TWait::Pause), 6);
  EXPECT_FALSE(core.Running());
  EXPECT_FALSE(view_.button_visible.at(TViewButton::vbTimeout));
  EXPECT_TRUE(view_.button_enabled.at(TViewButton::vbGo));
  EXPECT_TRUE(view_.button_enabled.at(TViewButton::vbReload));
  for (TViewMenuItem item :
       {TViewMenuItem::vmOpenFolder, TViewMenuItem::vmLoadPassList, TViewMenuItem::vmAppendPassList}) {
    EXPECT_TRUE(view_.menu_enabled.at(item));
  }
  EXPECT_EQ(view_.focused, TViewButton::vbGo);
  EXPECT_EQ(view_.window_caption, core.MainTitle());
  EXPECT_EQ(view_.application_title, "Pellmark - done");
}

// A cron job over the same folders holds them: the window's run says so and touches nothing.
TEST_F(BatchRunTest, AnotherRunOverTheFoldersStopsThisOneBeforeItTouchesAnything) {
  WriteBlank("06151235.wav", kMinuteFile);
  FakeAnalyser({{"06151235.wav", {scNOAA}}});
  TMainCore& core = StartRun(kPasses);
  // A marker: a refused run must leave even the old log, which a run that goes ahead clears.
  view_.ListAdd(TViewList::vlProcessingLog, "the last run's log");
  // In the second pair the other run reads from this run's destination; sharing that one folder is
  // enough for a refusal. The lock is released at the end of each turn, which frees the folders
  // for the next turn and for the run after the loop.
  for (const auto& [source, dest] : {std::pair{Source(), Dest()}, std::pair{Dest(), Dest()}}) {
    const platform::TRunLock other = platform::TRunLock::TryAcquire(source, dest);
    ASSERT_TRUE(other.Held()) << other.Refusal();
    view_.messages.clear();
    core.ProcessFolder();
    EXPECT_THAT(view_.messages, ElementsAre(::testing::HasSubstr("another run"))) << source;
    EXPECT_EQ(core.RunRefusal(), view_.messages.at(0));
    EXPECT_THAT(analysed_, IsEmpty());
    EXPECT_THAT(DecoderCalls(), IsEmpty());
    EXPECT_THAT(view_.Lines(TViewList::vlProcessingLog), ElementsAre("the last run's log"));
    EXPECT_FALSE(core.Running());
  }
  core.ProcessFolder();  // the other run has ended
  EXPECT_EQ(core.RunRefusal(), "");
  EXPECT_THAT(DecoderCalls(), ::testing::SizeIs(1));
}

// A stored source with no destination (as a first start leaves it) and "Scan folder": the
// images go beside the recordings, as the folder dialog would have set it.
TEST_F(BatchRunTest, AnEmptyDestinationIsTheSourceFolder) {
  const std::string recording = WriteRecording("06151235.wav", TSynthClass::NOAA);
  TMainCore& core = StartRun(kPasses);
  core.SetDestPath("");
  core.ButtonGoClick();
  const std::string image = InSource("06151235.png");
  EXPECT_THAT(DecoderCalls(), ElementsAre(recording + " " + image + " N C1 H G1.5 F11022 2HLS M:NOAA14"));
  EXPECT_TRUE(fs::exists(image));
  // The empty destination has to lead the done check to the same folder as the decoder, or the
  // recording would be decoded again.
  core.ProcessFolder();
  EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped), ElementsAre("Already done:  " + recording));
}

TEST_F(BatchRunTest, ScanWithoutASourceFolderAsksForOneFirst) {
  const std::string recording = WriteBlank("06151235.wav", kMinuteFile);
  FakeAnalyser({{"06151235.wav", {scUnknown}}});
  TMainCore& core = StartRun(kPasses);
  core.SetSourcePath("");
  core.SetDestPath("");

  // No answer is queued, so the dialog counts as cancelled, and the click ends without a scan.
  core.ButtonGoClick();  // cancelled
  EXPECT_THAT(view_.dialog_requests, ElementsAre("browse Choose source files folder @"));
  EXPECT_THAT(view_.Lines(TViewList::vlFilesFound), IsEmpty());

  // An empty answer counts as no choice: the source stays unset and the hint still asks for a
  // folder.
  view_.folder_answers.push_back("");
  core.MenuFileOpenClick();
  EXPECT_EQ(view_.hints.at(TViewButton::vbGo), "Open a folder of wave files to process");

  view_.folder_answers.push_back(Source());
  // With a folder chosen, the same click goes on to scan it, as the skipped line at the end shows.
  core.ButtonGoClick();
  EXPECT_EQ(core.SourcePath(), Source());
  EXPECT_EQ(core.DestPath(), Source());  // an empty destination follows the source
  EXPECT_EQ(view_.hints.at(TViewButton::vbGo), "Process all wave files in folder: " + Source());
  EXPECT_EQ(view_.labels.at(TViewLabel::laFileSource), "Files from: " + Source());
  EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped), ElementsAre("Unknown type:  " + recording));
}

}  // namespace
}  // namespace pellmark::batch::test
