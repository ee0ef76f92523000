// pellmark: the batch controller. main() only hands the arguments to the command they name.
#include <unistd.h>

#include <iostream>
#include <span>
#include <string_view>
#include <vector>

#include "app/AnalyseCommand.hpp"
#include "app/ArchiveCommand.hpp"
#include "app/BatchCommand.hpp"
#include "app/ImportCommand.hpp"
#include "core/ExitStatus.hpp"
#ifdef PELLMARK_WITH_GUI
#include "app/GuiMain.hpp"
#endif
#include "pellmark/Version.hpp"

namespace {

void PrintUsage(std::ostream& out) {
  out << "Usage: pellmark COMMAND [ARGUMENTS]\n"
         "\n"
         "Commands:\n"
         "  (none)                                         the main window\n"
         "  analyse [--position P] [--force-fax] [--jobs N] FILE...\n"
         "                                                 classify WAV recordings\n"
         "  archive --source DIR --dest DIR [--pass-list FILE]... [--recursive] [--jobs N]\n"
         "          [--shard I/N] [--report FILE] [--gallery DIR] [--dry-run]\n"
         "                                                 a whole archive into images, in parallel\n"
         "  --batch [--source DIR] [--dest DIR] [--pass-list FILE]\n"
         "                                                 one run of the window's \"Scan folder\",\n"
         "                                                 headless\n"
         "  import [--to DIR] [--year-folders] [--dry-run] FILE|DIR...\n"
         "                                                 other recorders' files converted to\n"
         "                                                 11025 Hz 16-bit mono WAV, MMDDhhmm names\n"
         "\n"
         "  --help, --version\n"
         "'pellmark COMMAND --help' tells more about a command.\n"
         "\n"
      << pellmark::exitstatus::kHelpText;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
#ifdef PELLMARK_WITH_GUI
    return pellmark::app::RunGui(argc, argv);
#else
    PrintUsage(std::cerr);
    return pellmark::exitstatus::kUsage;
#endif
  }
  const std::string_view command = args[0];
  const std::span<const std::string_view> rest = std::span(args).subspan(1);
  if (command == "analyse") return pellmark::app::RunAnalyseCommand(rest, std::cout, std::cerr);
  if (command == "import") return pellmark::app::RunImportCommand(rest, std::cout, std::cerr);
  if (command == "archive") {
    return pellmark::app::RunArchiveCommand(rest, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
  }
  if (command == "--batch") {
    return pellmark::app::RunBatchCommand(rest, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
  }
  if (command == "--help" || command == "-h") {
    PrintUsage(std::cout);
    return pellmark::exitstatus::kOk;
  }
  if (command == "--version") {
    std::cout << "pellmark " << pellmark::kVersion << '\n';
    return pellmark::exitstatus::kOk;
  }
  std::cerr << "pellmark: unknown command '" << command << "'\n";
  PrintUsage(std::cerr);
  return pellmark::exitstatus::kUsage;
}
