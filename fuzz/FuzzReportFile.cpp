// The report file's rule on arbitrary files, since --report may name anything: the file's
// first line is read back and parsed. Besides the sanitizers' findings:
// - a file refused is left byte for byte as it was; a file taken is empty or begins with a
//   report line, and a line added goes after everything it held;
// - the run's own lines are always report lines, whatever bytes a recording's name holds
//   (the same input as a name), so a report is never refused when a run is resumed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "FuzzSupport.hpp"
#include "archive/RecordingResult.hpp"
#include "archive/ReportFile.hpp"

namespace {

using namespace pellmark;

#define Check(condition) CheckThat(condition, #condition)

void CheckThat(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_report_file: not so: %s\n", what);
  std::abort();
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::ScratchFolder() + "/report.jsonl";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  const std::optional<std::string> problem = archive::ReportFileProblem(path);
  Check(Read(path) == bytes);
  archive::TRecordingResult result;
  result.Path = bytes;
  result.Relative = bytes;
  result.Messages = {bytes};
  const std::string line = archive::ReportLine(result);
  Check(line.find('\n') == std::string::npos);
  Check(archive::IsReportLine(line));
  if (problem) {
    bool refused = false;
    try {
      archive::TReportFile report(path);
    } catch (const std::exception&) {
      refused = true;
    }
    Check(refused);
    Check(Read(path) == bytes);
  } else {
    const size_t end = bytes.find('\n');
    Check(bytes.empty() || archive::IsReportLine(bytes.substr(0, end)));
    archive::TReportFile report(path);
    report.Append(line);
    Check(Read(path) == bytes + line + "\n");
  }
  fuzz::CheckDescriptors();
  return 0;
}
