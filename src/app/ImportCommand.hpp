#pragma once
// `pellmark import [--to DIR] [--year-folders] [--dry-run] [--local-time] FILE|DIR...`: other
// recorders' files brought into the form the controller reads (see import/Importer.hpp).
// One line per file on standard output saying what was done and why; failures also on
// standard error; a count at the end on standard error. SIGINT or SIGTERM stop after the
// current file. Exit status from core/ExitStatus.hpp: 0 every file imported or already
// there, 3 at least one failed, 2 usage, 1 the destination cannot be used, 130/143 stopped.
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::app {

// args: the words after "import".
int RunImportCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

void PrintImportUsage(std::ostream& out);
// The command's options the text does not name.
std::vector<std::string> UndocumentedImportOptions(std::string_view text);

}  // namespace pellmark::app
