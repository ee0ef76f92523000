#include "app/Synopsis.hpp"

#include <string>

#include "core/ExitStatus.hpp"

namespace pellmark::app {

namespace {

constexpr size_t kWidth = 92;

}  // namespace

void PrintSynopsis(std::ostream& out, std::string_view lead, std::string_view synopsis) {
  // Continuation lines begin under the first word after the command's name.
  const size_t first_blank = synopsis.find(' ');
  const size_t indent = lead.size() + (first_blank == std::string_view::npos ? 0 : first_blank + 1);
  std::string line(lead);
  size_t at = 0;
  bool first_word = true;
  while (at < synopsis.size()) {
    // A bracketed group ("[--jobs N]") stays on one line.
    size_t end = at;
    for (int depth = 0; end < synopsis.size() && (depth > 0 || synopsis[end] != ' '); ++end)
      depth += synopsis[end] == '[' ? 1 : synopsis[end] == ']' ? -1 : 0;
    const std::string_view word = synopsis.substr(at, end - at);
    if (!first_word && line.size() + 1 + word.size() > kWidth) {
      out << line << '\n';
      line = std::string(indent, ' ') + std::string(word);
    } else {
      line += (first_word ? "" : " ") + std::string(word);
    }
    first_word = false;
    at = end + 1;
  }
  out << line << '\n';
}

void PrintProgramUsage(std::ostream& out) {
  out << "Usage: pellmark COMMAND [ARGUMENTS]\n"
         "\n"
         "Commands:\n"
         "  pellmark\n"
         "      the main window\n";
  const struct {
    std::string_view Synopsis;
    const char* What;
  } commands[] = {
      {kAnalyseSynopsis, "classify WAV recordings"},
      {kArchiveSynopsis, "a whole archive into images (with maps and products), in parallel"},
      {kBatchSynopsis, "one run of the window's \"Scan folder\", headless"},
      {kImportSynopsis, "other recorders' files converted to 11025 Hz 16-bit mono WAV, MMDDhhmm names"},
  };
  for (const auto& command : commands) {
    PrintSynopsis(out, "  pellmark ", command.Synopsis);
    out << "      " << command.What << '\n';
  }
  out << "\n"
         "  --help, --version\n"
         "'pellmark COMMAND --help' tells more about a command.\n"
         "\n"
      << exitstatus::kHelpText;
}

}  // namespace pellmark::app
