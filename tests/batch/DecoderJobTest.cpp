#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunFixture.hpp"
#include "batch/DecoderJob.hpp"
#include "platform/DecoderLock.hpp"

namespace pellmark::batch::test {
namespace {

using analysis::scMeteor;
using analysis::scNOAA;
using analysis::scOkean;
using analysis::scSich;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

constexpr int64_t kMinuteFile = 1323044;

std::vector<std::string> DefaultParams() {
  return {"",
          "",
          "S C1 H G1.4 B F11035",
          "N C1 H G1.4 B F11035",
          "S C1 H G1.4 F11038",
          "N C1 G1.4 F11038",
          "S C1 H G1.5 F11022 2HLS",
          "N C1 H G1.5 F11022 2HLS",
          "S C1 G2.2 F11026",
          "N C1 G2.2 F11026",
          "S C1 G1.5 F11026",
          "N C1 G1.5 F11026",
          "S C1 G1.5 F11017",
          "N C1 G1.5 F11017"};
}

TPassDetails Pass(std::string satellite, analysis::TSatelliteClass c, bool north) {
  TPassDetails pass;
  pass.Satellite = std::move(satellite);
  pass.SatClass = c;
  pass.Northbound = north;
  return pass;
}

TEST(DecoderCommandTest, TheParameterStringFollowsThePassAndItsSatellite) {
  struct Case {
    TPassDetails pass;
    std::string expected;
  };
  const Case cases[] = {
      {Pass("NOAA 14", scNOAA, true), "N C1 H G1.5 F11022 2HLS M:NOAA14"},
      {Pass("NOAA 12", scNOAA, false), "S C1 H G1.5 F11022 2HLS M:NOAA12"},
      {Pass("NOAA 12 AND NOAA 15", scNOAA, false), "S C1 H G1.5 F11022 2HLS M:NOAA15"},
      {Pass("NOAA 15 OR NOAA 12", scNOAA, false), "S C1 H G1.5 F11022 2HLS M:NOAA15"},
      {Pass("NOAA 17", scNOAA, true), "N C1 H G1.5 F11022 2HLS"},
      {Pass("METEOR 3-5", scMeteor, false), "S C1 H G1.4 B F11035"},
      {Pass("OKEAN 4", scOkean, true), "N C1 G2.2 F11026"},  // whatever the recording was named
      {Pass("METEOSAT 7", analysis::scMeteosat, true), ""},  // no entry: not decoded
      {Pass("UNKNOWN NOAA 14", analysis::scUnknown, true), " M:NOAA14"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecoderParameterString(DefaultParams(), c.pass), c.expected) << c.pass.Satellite;
  }
  EXPECT_EQ(DecoderParameterString({"a", "b"}, Pass("NOAA 14", scNOAA, true)), " M:NOAA14");
}

// What a run asks for goes at the end; the decoder adds up every P: token it gets, so the
// entry's own give way to the run's list. A string that means "do not decode" stays empty.
TEST(DecoderCommandTest, TheRunsProductsAndRedoJoinTheParameterString) {
  struct Case {
    std::string parameters;
    TRunRequest request;
    std::string expected;
  };
  const Case cases[] = {
      {"N C1 P:eq G1.5 M:NOAA14", {}, "N C1 P:eq G1.5 M:NOAA14"},
      {"N C1 P:eq\tP:colour G1.5 M:NOAA14", {"thermal", false}, "N C1 G1.5 M:NOAA14 P:thermal"},
      {"P:eq  C1 ", {"none", false}, "  C1  P:none"},
      {"N C1 P:eq", {"", true}, "N C1 P:eq O"},
      {" M:NOAA14", {"all", true}, " M:NOAA14 P:all O"},
      {"", {"all", true}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunParameterString(c.parameters, c.request), c.expected) << c.parameters;
  }
}

TEST(DecoderCommandTest, TheOutputNameTakesTheAnalysedClassInTheDestination) {
  EXPECT_EQ(OutputImageName("/in/06151235 x.wav", scNOAA, false, "/out"), "/out/06151235 x.png");
  EXPECT_EQ(OutputImageName("/in/06151235.bmp", scNOAA, true, "/out"), "/out/06151235");
  EXPECT_EQ(OutputImageName("/in/06151235.wav", scMeteor, false, "/out"), "/out/06151235.jpg");
  EXPECT_EQ(OutputImageName("/in/06151235.wav", scSich, false, "/out"), "/out/06151235.jpg");
  EXPECT_EQ(OutputImageName("/in.d/06151235.v2.wav", scNOAA, false, "/out"), "/out/06151235.v2.png");
}

class DecoderJobTest : public RunTest {
 protected:
  // One NOAA recording with its pass, the overlay wanted.
  TMainCore& StartNoaa() {
    recording_ = WriteBlank("06151235 n.wav", kMinuteFile);
    FakeAnalyser({{"06151235 n.wav", {scNOAA}}});
    TMainCore& core = StartRun({"06151230 N 15 NOAA 14"});
    core.SetGenerateOverlay(true);
    return core;
  }
  std::string Image() const { return InDest("06151235 n.png"); }
  std::string recording_;
};

// The start wait counts 16 steps of a second at most, and ends early when the decoder has
// failed; a decoder that cannot be started costs no wait at all and says why; the run wait
// ends once the lock is not held; the overlay and the pause need the image.
TEST_F(DecoderJobTest, WhatTheJobWaitsForWithEachKindOfDecoder) {
  const std::string not_executable = pellmark::test::WriteFile(dir_ / "plain file", "#!/bin/sh\n").string();
  struct Case {
    const char* mode;
    std::string decoder;
    bool long_parameters;
    bool image;
    // "none": no wait at all; "start only": a short start wait and nothing else; empty:
    // fewer than 16 start steps.
    std::vector<std::string> waits;
    std::string outcome;
    std::string log;
  };
  const std::string gone = (dir_ / "gone/dunmerrow").string();
  const Case cases[] = {
      {"normal", PELLMARK_FAKE_DECODER, false, true, {}, "decoded to " + Image() + ", overlay made", ""},
      {"never-start",
       PELLMARK_FAKE_DECODER,
       false,
       false,
       {"start only"},
       "no image written, decoder not seen running, decoder exited with status 1",
       "  Dunmerrow exited with status 1 without taking the decoder lock"},
      {"normal",
       gone,
       false,
       false,
       {"none"},
       "not decoded: cannot start " + gone + ": No such file or directory",
       "  cannot start " + gone + ": No such file or directory"},
      {"normal",
       not_executable,
       false,
       false,
       {"none"},
       "not decoded: cannot start " + not_executable + ": Permission denied",
       ""},
      {"normal",
       PELLMARK_FAKE_DECODER,
       true,
       false,
       {"none"},
       "not decoded: cannot start " + std::string(PELLMARK_FAKE_DECODER) + ": Argument list too long",
       ""},
      {"crash",
       PELLMARK_FAKE_DECODER,
       false,
       false,
       {},
       "no image written, decoder was killed by signal 6 (Aborted)",
       "  Dunmerrow was killed by signal 6 (Aborted)"},
      {"silent", PELLMARK_FAKE_DECODER, false, false, {}, "no image written", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.decoder + (c.long_parameters ? " (long parameters)" : ""));
    fs::remove_all(Dest());
    fs::create_directories(Dest());
    fs::remove(dir_ / "decoder.log");
    fs::remove(dir_ / "tracker.log");
    phase_sleep_.Clear();
    view_.outcomes.clear();
    decoder_path_ = c.decoder;
    SetDecoderMode(c.mode);
    TMainCore& core = StartNoaa();
    const std::vector<std::string> params = core.DecoderParams();
    if (c.long_parameters) {
      for (std::string& entry : core.DecoderParams()) entry = std::string(200000, 'S');
    }
    core.ProcessFolder();
    core.DecoderParams() = params;

    const std::vector<std::string> waits = phase_sleep_.Summary();
    EXPECT_EQ(fs::exists(Image()), c.image);
    ASSERT_THAT(view_.outcomes, ::testing::SizeIs(1));
    EXPECT_EQ(view_.outcomes[0], c.outcome);
    if (!c.log.empty()) {
      EXPECT_THAT(view_.Lines(TViewList::vlProcessingLog), ::testing::Contains(c.log));
    }
    EXPECT_THAT(DecoderCalls(),
                ::testing::SizeIs(c.decoder == PELLMARK_FAKE_DECODER && !c.long_parameters ? 1 : 0));
    if (c.image) {
      EXPECT_THAT(TrackerCalls(), ::testing::SizeIs(1));
      EXPECT_TRUE(fs::exists(InResults("06151230ovl.bmp")));  // not renamed unless asked
      EXPECT_EQ(waits.back(), "pause 100 x6");
      EXPECT_EQ(phase_sleep_.Count(TWait::Pause), 6);
    } else {
      EXPECT_THAT(TrackerCalls(), IsEmpty());
      EXPECT_EQ(phase_sleep_.Count(TWait::Overlay), 0);
      EXPECT_EQ(phase_sleep_.Count(TWait::Pause), 0);
    }
    if (c.waits == std::vector<std::string>{"none"}) {
      EXPECT_THAT(waits, IsEmpty());
    } else if (c.waits == std::vector<std::string>{"start only"}) {
      // Known from its end after a step or two of the start wait, however slow its exit.
      EXPECT_LT(phase_sleep_.Count(TWait::Start), 16);
      EXPECT_EQ(waits.size(), 1u);
      EXPECT_EQ(phase_sleep_.Count(TWait::Run), 0);
    } else {
      EXPECT_LT(phase_sleep_.Count(TWait::Start), 16) << "the decoder was not seen starting";
    }
    EXPECT_FALSE(view_.button_visible.at(TViewButton::vbTimeout));
    EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped), IsEmpty());
  }
}

// A decoder that never takes its lock, whether it has ended (status 0, no image) or still runs,
// gets the whole start wait, 16 looks a second apart, and then a single step of the run wait.
TEST_F(DecoderJobTest, ADecoderThatNeverTakesItsLockGetsSixteenStartStepsExactly) {
  size_t started = 0;
  for (const char* mode : {"lockless", "lockless-hang"}) {
    SCOPED_TRACE(mode);
    fs::remove(dir_ / "release");
    fs::remove_all(Dest());
    fs::create_directories(Dest());
    phase_sleep_.Clear();
    view_.outcomes.clear();
    SetDecoderMode(mode);
    TMainCore& core = StartNoaa();
    core.ProcessFolder();

    EXPECT_THAT(phase_sleep_.Summary(), ElementsAre("start 1000 x16", "run 100 x1"));
    EXPECT_THAT(view_.outcomes, ElementsAre("no image written, decoder not seen running"));
    // The log keeps every start, so that the release below waits for this one's end too.
    EXPECT_THAT(DecoderCalls(), ::testing::SizeIs(++started));
    EXPECT_THAT(TrackerCalls(), IsEmpty());
    ReleaseDecoder();
  }
}

// Another program holds the decoder lock (a decoder that hangs, left from an earlier run): no
// second decoder is started into it, and the whole run may spend one run wait on it, not one
// per recording; then it stops and says why.
TEST_F(DecoderJobTest, ALockHeldElsewhereCostsTheRunOneWaitThenStopsIt) {
  phase_sleep_.SetScale(0.0005);
  WriteBlank("06151235 n.wav", kMinuteFile);
  WriteBlank("06151236 m.wav", kMinuteFile);
  // The first recording is analysed in both runs, the second only in the second.
  FakeAnalyser({{"06151235 n.wav", {scNOAA, scNOAA}}, {"06151236 m.wav", {scNOAA}}});
  TMainCore& core = StartRun({"06151230 N 15 NOAA 14"});
  std::optional<platform::TDecoderLock> held(platform::TakeDecoderLock(std::nullopt));
  ASSERT_TRUE(core.DecoderRunning());
  core.ProcessFolder();

  EXPECT_THAT(DecoderCalls(), IsEmpty());
  EXPECT_THAT(core.RunFailure(), ::testing::HasSubstr("held by another program for 300 seconds"));
  EXPECT_THAT(view_.messages, ElementsAre(core.RunFailure()));
  EXPECT_THAT(view_.outcomes,
              ElementsAre("not decoded: the decoder lock is held by another program, stopped"));
  EXPECT_THAT(
      view_.Lines(TViewList::vlProcessingLog),
      ::testing::Contains("  The decoder lock is held by another program: waiting for it to finish, not "
                          "starting a second decoder"));
  EXPECT_TRUE(core.StopRequested());

  // Freed during the wait: this recording is decoded after all, and the run goes on.
  phase_sleep_.Clear();
  view_.outcomes.clear();
  view_.messages.clear();
  int looks = 0;
  view_.on_process_messages = [&] {
    if (++looks == 50) held.reset();
  };
  fs::remove_all(Dest());
  fs::create_directories(Dest());
  core.ProcessFolder();
  EXPECT_EQ(core.RunFailure(), "");
  EXPECT_THAT(view_.messages, IsEmpty());
  EXPECT_THAT(DecoderCalls(), ::testing::SizeIs(2)) << ::testing::PrintToString(view_.outcomes);
  ASSERT_THAT(view_.outcomes, ::testing::SizeIs(2));
  EXPECT_THAT(view_.outcomes[0], ::testing::StartsWith("decoded to "));
}

TEST_F(DecoderJobTest, ADecoderRunningPastTheWaitIsLeftRunningAndTheJobGoesOn) {
  phase_sleep_.SetScale(0.002);
  SetDecoderMode("overrun");
  TMainCore& core = StartNoaa();
  core.ProcessFolder();

  const std::vector<std::string> waits = phase_sleep_.Summary();
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_TRUE(waits[0].starts_with("start 1000 x"));
  EXPECT_EQ(waits[1], "run 100 x3001");  // 300.0 down to 0.0, and one step past it
  EXPECT_EQ(view_.button_captions.at(TViewButton::vbTimeout), "0.0 seconds and counting");
  EXPECT_TRUE(core.DecoderRunning());
  EXPECT_THAT(TrackerCalls(), IsEmpty());
  ReleaseDecoder();
  EXPECT_TRUE(fs::exists(Image()));
}

TEST_F(DecoderJobTest, OverlayFilesTakeTheRecordingsNameButNeverReplaceAFile) {
  TMainCore& core = StartNoaa();
  core.SetRenameOverlay(true);
  pellmark::test::WriteFile(InResults("06151235 novl.bmp"), "the user's overlay");
  core.ProcessFolder();

  EXPECT_EQ(pellmark::test::ReadFile(InResults("06151235 novl.bmp")), "the user's overlay");
  EXPECT_EQ(pellmark::test::ReadFile(InResults("06151230ovl.bmp")), "overlay of pass 06151230\n");
  EXPECT_EQ(pellmark::test::ReadFile(InResults("06151235 npass.dat")), "overlay of pass 06151230\n");
  EXPECT_EQ(pellmark::test::ReadFile(InResults("06151235 novl.txt")), "overlay of pass 06151230\n");
  EXPECT_FALSE(fs::exists(InResults("06151230pass.dat")));
  EXPECT_FALSE(fs::exists(InResults("06151230ovl.txt")));
}

// What the window shows of a recording comes from its report: the image written, the overlay
// under the name it ends up with (renamed when the recording's name is free, the time key's
// when the user's file holds it) and the log lines of that recording alone.
TEST_F(DecoderJobTest, TheReportNamesTheImageTheOverlayAsLeftAndTheRecordingsOwnLog) {
  const struct {
    bool user_file;
    std::string overlay;
  } cases[] = {{false, "06151235 novl.bmp"}, {true, "06151230ovl.bmp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overlay);
    TMainCore& core = StartNoaa();
    core.SetRenameOverlay(true);
    for (const char* name : {"06151235 novl.bmp", "06151230ovl.bmp"}) fs::remove(InResults(name));
    fs::remove(Image());
    if (c.user_file) pellmark::test::WriteFile(InResults("06151235 novl.bmp"), "the user's overlay");
    view_.reports.clear();
    core.ProcessFolder();

    ASSERT_EQ(view_.reports.size(), 1u);
    const TRecordingReport& report = view_.reports[0];
    EXPECT_EQ(report.Output, Image());
    EXPECT_EQ(report.Overlay, InResults(c.overlay));
    EXPECT_TRUE(fs::exists(report.Overlay));
    std::vector<std::string> logged;
    for (const std::string& line : view_.Lines(TViewList::vlProcessingLog)) {
      if (!line.empty()) logged.push_back(line);
    }
    EXPECT_EQ(report.Log, logged);
    ASSERT_GE(report.Log.size(), 4u);
    EXPECT_EQ(report.Log[0], "Found file:  " + recording_ + ", analysing");
  }
}

// A recording the decoder writes nothing for names no image, and the next recording's report
// starts its own log.
TEST_F(DecoderJobTest, ARecordingWithoutAnImageNamesNoneAndLogsApart) {
  WriteBlank("06151235 n.wav", kMinuteFile);
  WriteBlank("06151305 m.wav", kMinuteFile);
  FakeAnalyser({{"06151235 n.wav", {scNOAA}}, {"06151305 m.wav", {scNOAA}}});
  TMainCore& core = StartRun({"06151230 N 15 NOAA 14", "06151300 S 15 NOAA 15"});
  SetDecoderMode("silent");
  core.ProcessFolder();

  ASSERT_EQ(view_.reports.size(), 2u);
  for (const TRecordingReport& report : view_.reports) {
    SCOPED_TRACE(report.Path);
    EXPECT_EQ(report.Output, "");
    EXPECT_EQ(report.Overlay, "");
    ASSERT_FALSE(report.Log.empty());
    EXPECT_EQ(report.Log[0], "Found file:  " + report.Path + ", analysing");
    for (size_t i = 1; i < report.Log.size(); ++i)
      EXPECT_EQ(report.Log[i].rfind("Found file:", 0), std::string::npos);
  }
}

// A tracker that ends without writing, one that hangs and one that cannot be started: the
// old image and pass data are gone before it starts, the wait ends with the tracker (or runs
// out), the outcome says there is no overlay and why, and the renames take what is there,
// the old text file.
TEST_F(DecoderJobTest, NoOverlayIsReportedWhenTheTrackerWritesNone) {
  phase_sleep_.SetScale(0.002);
  const std::string gone = (dir_ / "gone/orbelin").string();
  const struct {
    const char* mode;
    std::string tracker;
    std::string outcome;
    bool full_wait;
    bool started;
  } cases[] = {
      {"silent", PELLMARK_FAKE_TRACKER, "no overlay: the tracker exited with status 0 without writing it",
       false, true},
      {"hang", PELLMARK_FAKE_TRACKER, "no overlay: the tracker wrote none in the wait", true, true},
      {"normal", gone, "no overlay: cannot start " + gone + ": No such file or directory", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode + std::string(" ") + c.tracker);
    for (const char* ending : {"ovl.bmp", "pass.dat", "ovl.txt"}) {
      pellmark::test::WriteFile(InResults(std::string("06151230") + ending), "old");
    }
    fs::remove(InResults("06151235 novl.txt"));
    fs::remove_all(Dest());
    fs::create_directories(Dest());
    fs::remove(dir_ / "tracker.log");
    fs::remove(dir_ / "release");
    phase_sleep_.Clear();
    view_.outcomes.clear();
    SetTrackerMode(c.mode);
    tracker_path_ = c.tracker;
    TMainCore& core = StartNoaa();
    core.SetRenameOverlay(true);
    core.ProcessFolder();

    ASSERT_THAT(view_.outcomes, ::testing::SizeIs(1));
    EXPECT_EQ(view_.outcomes[0], "decoded to " + Image() + ", " + c.outcome);
    EXPECT_THAT(view_.Lines(TViewList::vlProcessingLog), ::testing::Contains("  " + c.outcome));
    const int overlay_steps = phase_sleep_.Count(TWait::Overlay);
    if (c.full_wait) {
      EXPECT_EQ(overlay_steps, 3001);
    } else {
      EXPECT_LT(overlay_steps, 3001);
    }
    EXPECT_EQ(phase_sleep_.Count(TWait::Pause), 6);
    EXPECT_THAT(TrackerCalls(), ::testing::SizeIs(c.started ? 1 : 0));
    EXPECT_FALSE(fs::exists(InResults("06151230ovl.bmp")));
    EXPECT_FALSE(fs::exists(InResults("06151230pass.dat")));
    EXPECT_FALSE(fs::exists(InResults("06151235 novl.bmp")));
    EXPECT_EQ(pellmark::test::ReadFile(InResults("06151235 novl.txt")), "old");
    ReleaseDecoder();  // and the hanging tracker
  }
}

}  // namespace
}  // namespace pellmark::batch::test
