#pragma once
// What a run decides for one candidate recording, up to the decoder: the already-done test,
// the class (the analyser at 0.5, then 0.4, then 0.6 of the file; a bitmap is NOAA without
// analysis), the pass, and the decoder's output name and parameter string. The batch run and
// the archive front end both call DecideRecording, so the two cannot drift apart; each then
// does its own decoding (the companion program, or the decoder library in-process).
//
// Errors are not caught here: an analyser or matching failure (a file that cannot be read,
// a malformed pass key) propagates, and the caller files the recording as failed.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/SignalAnalysis.hpp"
#include "batch/DecoderJob.hpp"
#include "core/StringList.hpp"
#include "platform/Clock.hpp"

namespace pellmark::batch {

// The analyser as a run calls it: analysis::AnalyseFile, or a stand-in of the same shape.
using TAnalyseFileFunction = std::function<decltype(analysis::AnalyseFile)>;

// The skip reasons a run adds; discovery adds its own three (Discovery.hpp). A skip line is
// the reason followed by the full path.
inline constexpr std::string_view kAlreadyDoneReason = "Already done:  ";
inline constexpr std::string_view kUnknownTypeReason = "Unknown type:  ";
inline constexpr std::string_view kFileInUseReason = "File in use:  ";
// "No " + class name + " pass found:  ".
std::string NoPassReason(std::string_view class_name);

// Whether a file AlreadyDoneStem + ".bmp", ".jpg" or ".png" exists in dest.
bool AlreadyDone(std::string_view path, std::string_view dest);

// The class of the recording: scNOAA for a bitmap, else the first of the analyser's answers
// at 0.5, 0.4 and 0.6 that is not scUnknown (scUnknown when none is).
analysis::TSatelliteClass ClassifyRecording(const std::string& path, const TAnalyseFileFunction& analyse,
                                            dsp::TSignalAverage& average,
                                            const dsp::TMessageHandler& show_message);

// The passes a recording is matched against and how its time is read. The references must
// outlive the call.
struct TDecisionContext {
  std::string_view Dest;           // where the images go and are looked for
  const core::StringList& Passes;  // records TPassDetails
  int32_t OffsetMinutes = 0;       // added to the recording's time before matching
  platform::LocalDateTime Now;     // fills the fields a file name lacks
  const std::vector<std::string>& DecoderParams;
  const TAnalyseFileFunction& Analyse;  // empty: analysis::AnalyseFile
  dsp::TMessageHandler ShowMessage;     // what the analyser wants the user to see
  TRunRequest Run{};                    // products and redo asked for this run
  // false: decided as though no image of it were there, for a caller that has found one and
  // wants to know what its decode would be asked for.
  bool TestDone = true;
};

enum class TDecisionKind {
  dkAlreadyDone,   // an image of it is in Dest (and no redo is asked for); not analysed
  dkUnknownType,   // the analyser named no class
  dkNoPass,        // no pass matched
  dkNoParameters,  // matched, but the parameter string is empty: not decoded, without a word
  dkDecode,        // Output and Parameters are set
};

struct TRecordingDecision {
  TDecisionKind Kind = TDecisionKind::dkUnknownType;
  bool Bitmap = false;
  analysis::TSatelliteClass Class = analysis::scUnknown;  // the analyser's
  std::string ClassName;                                  // SatelliteClassName(Class) once named
  int PassIndex = -1;                                     // in Passes, once matched
  std::string Output;                                     // OutputImageName in Dest
  std::string Parameters;                                 // RunParameterString of the entry
};

// The decision for a recording of that path and size (the scanner's), with the one average
// of the run.
TRecordingDecision DecideRecording(const std::string& path, int64_t size, const TDecisionContext& context,
                                   dsp::TSignalAverage& average);

// The skipped-list line of a decision that skips (already done, unknown type, no pass); empty
// for the others.
std::string DecisionSkipLine(const TRecordingDecision& decision, std::string_view path);

}  // namespace pellmark::batch
