// pellmark: the batch controller. main() only hands the arguments to the command they name.
#include <unistd.h>

#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/AnalyseCommand.hpp"
#include "app/ArchiveCommand.hpp"
#include "app/BatchCommand.hpp"
#include "app/ImportCommand.hpp"
#include "app/Synopsis.hpp"
#include "core/CommandLine.hpp"
#include "core/ExitStatus.hpp"
#ifdef PELLMARK_WITH_GUI
#include "app/GuiMain.hpp"
#endif
#include "pellmark/Version.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
#ifdef PELLMARK_WITH_GUI
    return pellmark::app::RunGui(argc, argv);
#else
    pellmark::app::PrintProgramUsage(std::cerr);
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
    pellmark::app::PrintProgramUsage(std::cout);
    return pellmark::exitstatus::kOk;
  }
  if (command == "--version" || command == "-V") {
    std::cout << "pellmark " << pellmark::kVersion << '\n';
    return pellmark::exitstatus::kOk;
  }
  return pellmark::core::TCommandLine("pellmark")
      .Refuse(pellmark::core::TUsageError("unknown command '" + std::string(command) + "'"), std::cerr);
}
