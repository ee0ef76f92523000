// Every verdict a recording can get on its way to the decoder, one row each, checked on the
// decision itself and on both its users, the batch run and the archive run, over one folder:
// a verdict that one of them gave differently would show here first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RunFixture.hpp"
#include "archive/ArchiveRun.hpp"
#include "archive/PassSource.hpp"
#include "batch/RecordingDecision.hpp"
#include "support/TempDir.hpp"

namespace pellmark::batch {
namespace {

using analysis::scMeteor;
using analysis::scMeteosat;
using analysis::scNOAA;
using analysis::scSich;
using analysis::scUnknown;
namespace fs = std::filesystem;

// The file a row's recording is: a blank one of a size (no decoder could read it: it must not
// get that far), or a synthesised one that the archive really decodes.
struct TContent {
  size_t BlankBytes = 1400000;
  std::optional<synth::TSynthClass> Synthesised;
};

struct TRow {
  const char* what;
  std::string name;
  TContent content;
  std::vector<analysis::TSatelliteClass> analysed;  // at 0.5, 0.4, 0.6; a name without any
                                                    // is one the analyser cannot read
  std::optional<TDecisionKind> kind;                // nothing: discovery sets it aside first
  std::string verdict;  // the skip reason, or "decode: " + output name + " " + parameters
};

const std::vector<std::string> kPassLines = {"06151230 N 15 NOAA 14", "06151405 S 12 METEOR 3-5",
                                             "06151615 N 10 OKEAN 4", "06151700 S 12 METEOSAT 7"};

const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = {
      {"too small", "06151500 small.wav", {1000, std::nullopt}, {}, std::nullopt, "Too small"},
      {"a name that is no month", "13151500 month.wav", {}, {}, std::nullopt, "Invalid month"},
      {"a day the pass list does not cover", "07011500 day.wav", {}, {}, std::nullopt, "Not in pass list"},
      {"an image of it is there (never analysed)",
       "06151240 done.wav",
       {},
       {},
       TDecisionKind::dkAlreadyDone,
       "Already done"},
      {"no class",
       "06151250 noise.wav",
       {},
       {scUnknown, scUnknown, scUnknown},
       TDecisionKind::dkUnknownType,
       "Unknown type"},
      {"a file the analyser cannot read (another rate)",
       "06151255 fast.wav",
       {},
       {},
       std::nullopt,
       "File in use"},
      {"no pass of its class then",
       "06151330 lost.wav",
       {},
       {scNOAA},
       TDecisionKind::dkNoPass,
       "No NOAA pass found"},
      {"double speed without a tone: fax, which has no parameters",
       "06151705 fax.wav",
       {},
       {scMeteosat},
       TDecisionKind::dkNoParameters,
       "No decoder parameters for the pass"},
      {"named only at the third position",
       "06151410 meteor.wav",
       {0, synth::TSynthClass::Meteor},
       {scUnknown, scUnknown, scMeteor},
       TDecisionKind::dkDecode,
       "decode: 06151410 meteor.jpg S C1 H G1.4 B F11035"},
      {"the parameters follow the pass's class",
       "06151620 sich.wav",
       {0, synth::TSynthClass::Sich},
       {scSich},
       TDecisionKind::dkDecode,
       "decode: 06151620 sich.jpg N C1 G2.2 F11026"},
      {"a NOAA 14 pass",
       "06151235 noaa.wav",
       {0, synth::TSynthClass::NOAA},
       {scNOAA},
       TDecisionKind::dkDecode,
       "decode: 06151235 noaa.png N C1 H G1.5 F11022 2HLS M:NOAA14"},
  };
  return rows;
}

class RecordingDecisionTest : public test::RunTest {
 protected:
  // Every row's recording in the source folder, and the image of the one done already in
  // both destinations.
  void WriteRows(const std::string& archive_dest) {
    for (const TRow& row : Rows()) {
      if (row.content.Synthesised) {
        WriteRecording(row.name, *row.content.Synthesised);
      } else {
        WriteBlank(row.name, row.content.BlankBytes);
      }
      if (row.kind == TDecisionKind::dkAlreadyDone) {
        const std::string image = fs::path(row.name).replace_extension(".png").string();
        pellmark::test::WriteFile(InDest(image), "an image of an earlier run");
        pellmark::test::WriteFile(fs::path(archive_dest) / image, "an image of an earlier run");
      }
    }
  }
  void FakeTheAnalyser() {
    std::map<std::string, std::vector<analysis::TSatelliteClass>> results;
    for (const TRow& row : Rows())
      if (!row.analysed.empty()) results[row.name] = row.analysed;
    FakeAnalyser(results);
  }

  // The batch run's verdict for a recording, from its lists.
  std::string BatchVerdict(const std::string& path) {
    for (const std::string& line : view_.Lines(TViewList::vlFilesSkipped)) {
      const size_t at = line.find(":  ");
      if (at != std::string::npos && line.substr(at + 3) == path) return line.substr(0, at);
    }
    const std::vector<std::string>& log = view_.Lines(TViewList::vlProcessingLog);
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i] != "Found file:  " + path + ", analysing") continue;
      // Its lines run to the next recording's.
      for (size_t j = i + 1; j < log.size() && log[j].rfind("Found file:  ", 0) != 0; ++j) {
        const std::string run = "  Run: " + path + " " + Dest() + "/";
        if (log[j].rfind(run, 0) == 0) return "decode: " + log[j].substr(run.size());
      }
      // Matched, and left without a word: no parameters.
      return "No decoder parameters for the pass";
    }
    return "not reached";
  }
};

std::string ArchiveVerdict(const archive::TRecordingResult& result) {
  switch (result.Status) {
    case archive::TResultStatus::rsAlreadyDone:
    case archive::TResultStatus::rsCompleted:
      return "Already done";
    case archive::TResultStatus::rsSkipped:
      return result.Reason;
    case archive::TResultStatus::rsFailed:
      return "File in use";  // what the batch run lists for any failure
    case archive::TResultStatus::rsTaken:
      return "taken";  // no batch run shares its folders, so never the batch run's verdict
    case archive::TResultStatus::rsDecoded:
    case archive::TResultStatus::rsWouldDecode:
      break;
  }
  return "decode: " + fs::path(result.Outputs.at(0)).filename().string() + " " + result.Parameters;
}

class TCollect : public archive::IArchiveObserver {
 public:
  void RecordingDone(const archive::TRecordingResult& result, size_t, size_t) override {
    verdicts[result.Path] = ArchiveVerdict(result);
  }
  std::map<std::string, std::string> verdicts;
};

TEST_F(RecordingDecisionTest, EveryVerdictIsTheSameForTheDecisionTheBatchRunAndTheArchive) {
  const std::string archive_dest = (dir_.Path() / "archive images").string();
  WriteRows(archive_dest);
  FakeTheAnalyser();
  TMainCore& core = StartRun(kPassLines);

  // The decision itself, for the rows that reach it.
  const std::string dest = Dest();
  dsp::TSignalAverage average;
  for (const TRow& row : Rows()) {
    if (!row.kind) continue;
    SCOPED_TRACE(row.what);
    const TDecisionContext context{dest, core.Passes(), 0, clock_.Now(), core.DecoderParams(), analyse_, {}};
    const TRecordingDecision decision = DecideRecording(
        InSource(row.name), static_cast<int64_t>(fs::file_size(InSource(row.name))), context, average);
    EXPECT_EQ(decision.Kind, *row.kind);
    const std::string skipped = DecisionSkipLine(decision, InSource(row.name));
    if (!skipped.empty()) {
      EXPECT_EQ(skipped, row.verdict + ":  " + InSource(row.name));
    }
    if (decision.Kind == TDecisionKind::dkDecode) {
      EXPECT_EQ("decode: " + fs::path(decision.Output).filename().string() + " " + decision.Parameters,
                row.verdict);
    }
  }
  // The one already done was never analysed.
  for (const std::string& call : analysed_) EXPECT_NE(call.rfind("06151240 done.wav@", 0), 0u) << call;

  FakeTheAnalyser();
  core.ProcessFolder();
  FakeTheAnalyser();
  archive::TArchiveSettings settings;
  settings.Source = Source();
  settings.Dest = archive_dest;
  settings.Jobs = 1;  // the stand-in analyser is not for threads
  settings.DecoderParams = core.DecoderParams();
  archive::TPassListSource passes({InResults("PassList.txt")});
  TCollect collect;
  archive::TArchiveServices services{passes, clock_, analyse_, nullptr, &collect};
  archive::RunArchive(settings, services);

  for (const TRow& row : Rows()) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(BatchVerdict(InSource(row.name)), row.verdict);
    EXPECT_EQ(collect.verdicts[InSource(row.name)], row.verdict);
  }
}

// What a run asks for on top of the stored entries: a redo takes a recording that is done
// through the whole decision again, and the run's products take the place of the entry's.
TEST_F(RecordingDecisionTest, ARedoAndTheRunsProductsChangeOnlyWhatTheyAreFor) {
  WriteBlank("06151235 noaa.wav", 1400000);
  pellmark::test::WriteFile(InDest("06151235 noaa.png"), "an image of an earlier run");
  FakeAnalyser({{"06151235 noaa.wav", {scNOAA, scNOAA}}});
  TMainCore& core = StartRun(kPassLines);
  core.DecoderParams()[size_t{scNOAA} * 2 + 1] = "N P:eq C1";
  const std::string dest = Dest();
  dsp::TSignalAverage average;
  const auto decide = [&](TRunRequest run) {
    const TDecisionContext context{dest, core.Passes(), 0, clock_.Now(), core.DecoderParams(), analyse_,
                                   {},   std::move(run)};
    return DecideRecording(InSource("06151235 noaa.wav"), 1400000, context, average);
  };
  EXPECT_EQ(decide({"thermal", false}).Kind, TDecisionKind::dkAlreadyDone);
  const TRecordingDecision redo = decide({"thermal", true});
  EXPECT_EQ(redo.Kind, TDecisionKind::dkDecode);
  EXPECT_EQ(redo.Parameters, "N C1 M:NOAA14 P:thermal O");
  EXPECT_EQ(redo.Output, InDest("06151235 noaa.png"));
  EXPECT_EQ(decide({"", true}).Parameters, "N P:eq C1 M:NOAA14 O");
}

}  // namespace
}  // namespace pellmark::batch
