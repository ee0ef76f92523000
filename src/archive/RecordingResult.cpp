#include "archive/RecordingResult.hpp"

#include <charconv>

#include "archive/JsonText.hpp"

namespace pellmark::archive {

namespace {

// Always with a '.', whatever the user's locale: JSON knows no other decimal point.
std::string Milliseconds(double ms) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, ms, std::chars_format::fixed, 1);
  return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string OptionalString(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

std::string StringArray(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    out += JsonString(texts[i]);
  }
  return out + "]";
}

}  // namespace

const char* StatusName(TResultStatus status) {
  switch (status) {
    case TResultStatus::rsDecoded:
      return "decoded";
    case TResultStatus::rsWouldDecode:
      return "would decode";
    case TResultStatus::rsCompleted:
      return "completed";
    case TResultStatus::rsAlreadyDone:
      return "already done";
    case TResultStatus::rsSkipped:
      return "skipped";
    case TResultStatus::rsTaken:
      return "taken";
    case TResultStatus::rsFailed:
      break;
  }
  return "failed";
}

std::string ReportLine(const TRecordingResult& r) {
  std::string line = "{\"path\":" + JsonString(r.Path);
  line += ",\"relative\":" + JsonString(r.Relative);
  line += ",\"size\":" + std::to_string(r.Size);
  line += ",\"year\":" + std::to_string(r.Year);
  line += ",\"time\":" + OptionalString(r.Time);
  line += ",\"class\":" + OptionalString(r.ClassName);
  line += ",\"pass_id\":" + OptionalString(r.PassId);
  line += ",\"satellite\":" + OptionalString(r.Satellite);
  line += ",\"direction\":" + OptionalString(r.Direction);
  line += ",\"parameters\":" + OptionalString(r.Parameters);
  line += ",\"outputs\":" + StringArray(r.Outputs);
  line += ",\"replaced\":" + StringArray(r.Replaced);
  line += ",\"status\":" + JsonString(StatusName(r.Status));
  line += ",\"reason\":" + OptionalString(r.Reason);
  line += ",\"messages\":" + StringArray(r.Messages);
  line += ",\"note\":" + OptionalString(r.Note);
  line += ",\"analysis_ms\":" + Milliseconds(r.AnalysisMs);
  line += ",\"decode_ms\":" + Milliseconds(r.DecodeMs);
  return line + "}";
}

}  // namespace pellmark::archive
