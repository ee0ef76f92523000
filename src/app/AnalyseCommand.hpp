#pragma once
// `pellmark analyse [--position P] [--force-fax] [--jobs N] FILE...`: each recording through
// the analyser, its log on standard output as the analyser wrote it, then one line per file:
//
//   FILE: CLASS, tone N Hz, S s
//
// with CLASS spelled as SatelliteClassNames spells it, N the tone that decided and S the
// analyser's elapsed time. A file the analyser fails on (its checks, a file that cannot be
// opened, a constant signal) gets its message on standard error and no result line, and the
// other files are still analysed. With --jobs N, N files are analysed at a time and each
// file's output is held until the files before it are printed, so the output is the same as
// one at a time. Exit status: 0 all files analysed, 3 some file failed, 2 a usage error
// (nothing analysed).
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::app {

// args: the words after "analyse".
int RunAnalyseCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

void PrintAnalyseUsage(std::ostream& out);
// The command's options the text does not name.
std::vector<std::string> UndocumentedAnalyseOptions(std::string_view text);

}  // namespace pellmark::app
