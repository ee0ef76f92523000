#pragma once
// `pellmark archive --source DIR --dest DIR [--pass-list FILE]... [--recursive] [--jobs N]
// [--shard I/N] [--report FILE] [--gallery DIR] [--maps] [--products LIST] [--redo] [--dry-run]`: a whole
// archive of recordings turned into images with the batch run's decisions, in-process on N threads,
// resumably. The decoder parameter table, "Use local time" and "Process bitmaps" come from the settings the
// window keeps (read, never written); the pass lists from the command line, else the tracker's PassList.txt.
//
// Standard error: the progress (a rewritten line on a terminal, plain lines otherwise), then
// one summary line. --report writes one JSON object per recording as the run goes.
//
// Exit status (core/ExitStatus.hpp): 0 every recording decoded, completed, already done or
// skipped for a listed reason; 3 at least one failed; 2 a usage error; 1 any other error (an
// unreadable pass list, a destination that cannot be written); 130 / 143 stopped by SIGINT /
// SIGTERM.
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::app {

// args: the words after "archive".
int RunArchiveCommand(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                      bool err_is_terminal);

void PrintArchiveUsage(std::ostream& out);
// The command's options the text does not name.
std::vector<std::string> UndocumentedArchiveOptions(std::string_view text);

}  // namespace pellmark::app
