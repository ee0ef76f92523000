#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunFixture.hpp"
#include "batch/DecoderJob.hpp"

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

// The start wait counts 16 steps of a second at most; the run wait ends once the lock is not
// held; the overlay and the pause need the image.
TEST_F(DecoderJobTest, WhatTheJobWaitsForWithEachKindOfDecoder) {
  struct Case {
    const char* mode;
    bool stale_path;
    bool image;
  };
  for (const Case& c :
       {Case{"normal", false, true}, Case{"never-start", false, false}, Case{"never-start", true, false},
        Case{"crash", false, false}, Case{"silent", false, false}}) {
    SCOPED_TRACE(std::string(c.mode) + (c.stale_path ? " (stale path)" : ""));
    fs::remove_all(Dest());
    fs::create_directories(Dest());
    fs::remove(dir_ / "decoder.log");
    fs::remove(dir_ / "tracker.log");
    phase_sleep_.Clear();
    decoder_path_ = c.stale_path ? (dir_ / "gone/dunmerrow").string() : PELLMARK_FAKE_DECODER;
    SetDecoderMode(c.mode);
    TMainCore& core = StartNoaa();
    core.ProcessFolder();

    const std::vector<std::string> waits = phase_sleep_.Summary();
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(fs::exists(Image()), c.image);
    EXPECT_THAT(DecoderCalls(), ::testing::SizeIs(c.stale_path ? 0 : 1));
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
    if (std::string(c.mode) == "never-start") {
      EXPECT_THAT(waits, ElementsAre("start 1000 x16", "run 100 x1"));
    } else {
      EXPECT_LT(phase_sleep_.Count(TWait::Start), 16) << "the decoder was not seen starting";
    }
    EXPECT_FALSE(view_.button_visible.at(TViewButton::vbTimeout));
    EXPECT_THAT(view_.Lines(TViewList::vlFilesSkipped), IsEmpty());
  }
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

// A tracker that writes nothing: its old image and pass data are gone before it starts, the
// wait runs out, and the renames take what is there, the old text file.
TEST_F(DecoderJobTest, ATrackerThatWritesNothingLeavesOnlyTheOldTextToRename) {
  phase_sleep_.SetScale(0.002);
  SetTrackerMode("silent");
  for (const char* ending : {"ovl.bmp", "pass.dat", "ovl.txt"}) {
    pellmark::test::WriteFile(InResults(std::string("06151230") + ending), "old");
  }
  TMainCore& core = StartNoaa();
  core.SetRenameOverlay(true);
  core.ProcessFolder();

  const std::vector<std::string> waits = phase_sleep_.Summary();
  ASSERT_GE(waits.size(), 3u);
  EXPECT_EQ(waits[waits.size() - 2], "overlay 100 x3001");
  EXPECT_EQ(waits.back(), "pause 100 x6");
  EXPECT_THAT(TrackerCalls(), ElementsAre("06151230|" + Results().substr(0, Results().size() - 1)));
  EXPECT_FALSE(fs::exists(InResults("06151230ovl.bmp")));
  EXPECT_FALSE(fs::exists(InResults("06151230pass.dat")));
  EXPECT_FALSE(fs::exists(InResults("06151235 novl.bmp")));
  EXPECT_EQ(pellmark::test::ReadFile(InResults("06151235 novl.txt")), "old");
  EXPECT_THAT(view_.Lines(TViewList::vlProcessingLog),
              ::testing::Contains("  Creating overlay: " + InResults("06151230ovl.bmp")));
}

}  // namespace
}  // namespace pellmark::batch::test
