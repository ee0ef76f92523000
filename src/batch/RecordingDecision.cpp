#include "batch/RecordingDecision.hpp"

#include "batch/BatchRun.hpp"
#include "batch/DecoderJob.hpp"
#include "batch/PassMatching.hpp"
#include "passlist/PassDetails.hpp"
#include "platform/FileOps.hpp"

namespace pellmark::batch {

namespace {

// The analyser looks at the middle first, then a little before and after it.
constexpr float kAnalysisPositions[] = {0.5f, 0.4f, 0.6f};
constexpr std::string_view kDoneExtensions[] = {".bmp", ".jpg", ".png"};

}  // namespace

std::string NoPassReason(std::string_view class_name) {
  return "No " + std::string(class_name) + " pass found:  ";
}

bool AlreadyDone(std::string_view path, std::string_view dest) {
  const std::string done = AlreadyDoneStem(path, dest);
  for (std::string_view extension : kDoneExtensions) {
    if (platform::FileExists(done + std::string(extension))) return true;
  }
  return false;
}

analysis::TSatelliteClass ClassifyRecording(const std::string& path, const TAnalyseFileFunction& analyse,
                                            dsp::TSignalAverage& average,
                                            const dsp::TMessageHandler& show_message) {
  if (IsBitmapRecording(path)) return analysis::scNOAA;  // a bitmap is a NOAA picture
  const TAnalyseFileFunction& analyser = analyse ? analyse : TAnalyseFileFunction(analysis::AnalyseFile);
  analysis::TSatelliteClass found = analysis::scUnknown;
  for (float position : kAnalysisPositions) {
    int32_t tone_frequency = 0;
    float elapsed = 0;
    found = analyser(path, false, position, tone_frequency, &average, elapsed, nullptr, show_message);
    if (found != analysis::scUnknown) break;
  }
  return found;
}

TRecordingDecision DecideRecording(const std::string& path, int64_t size, const TDecisionContext& context,
                                   dsp::TSignalAverage& average) {
  TRecordingDecision decision;
  decision.Bitmap = IsBitmapRecording(path);
  if (context.TestDone && !context.Run.Redo && AlreadyDone(path, context.Dest)) {
    decision.Kind = TDecisionKind::dkAlreadyDone;
    return decision;
  }
  decision.Class = ClassifyRecording(path, context.Analyse, average, context.ShowMessage);
  if (decision.Class == analysis::scUnknown) {
    decision.Kind = TDecisionKind::dkUnknownType;
    return decision;
  }
  decision.ClassName = analysis::SatelliteClassName(decision.Class);
  const std::optional<int> index =
      FindPass(context.Passes, path, decision.ClassName, size, context.OffsetMinutes, context.Now);
  if (!index) {
    decision.Kind = TDecisionKind::dkNoPass;
    return decision;
  }
  decision.PassIndex = *index;
  const TPassDetails& pass = *context.Passes.ObjectAs<TPassDetails>(*index);
  decision.Parameters = RunParameterString(DecoderParameterString(context.DecoderParams, pass), context.Run);
  if (decision.Parameters.empty()) {
    decision.Kind = TDecisionKind::dkNoParameters;
    return decision;
  }
  decision.Output = OutputImageName(path, decision.Class, decision.Bitmap, context.Dest);
  decision.Kind = TDecisionKind::dkDecode;
  return decision;
}

std::string DecisionSkipLine(const TRecordingDecision& decision, std::string_view path) {
  switch (decision.Kind) {
    case TDecisionKind::dkAlreadyDone:
      return std::string(kAlreadyDoneReason) + std::string(path);
    case TDecisionKind::dkUnknownType:
      return std::string(kUnknownTypeReason) + std::string(path);
    case TDecisionKind::dkNoPass:
      return NoPassReason(decision.ClassName) + std::string(path);
    case TDecisionKind::dkNoParameters:
    case TDecisionKind::dkDecode:
      break;
  }
  return {};
}

}  // namespace pellmark::batch
