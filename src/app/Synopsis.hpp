#pragma once
// The synopsis of each of the program's commands, written once: the command's own usage and
// the program's list of commands both print it, so neither can leave an option out.
#include <ostream>
#include <string_view>

namespace pellmark::app {

// The words after "pellmark ".
inline constexpr std::string_view kAnalyseSynopsis =
    "analyse [--position P] [--force-fax] [--jobs N] FILE...";
inline constexpr std::string_view kArchiveSynopsis =
    "archive --source DIR --dest DIR [--pass-list FILE]... [--recursive] [--jobs N] [--shard I/N] "
    "[--report FILE] [--gallery DIR] [--maps] [--project] [--mosaic day] [--products LIST] [--redo] "
    "[--dry-run]";
inline constexpr std::string_view kBatchSynopsis =
    "--batch [--source DIR] [--dest DIR] [--pass-list FILE] [--products LIST] [--redo]";
inline constexpr std::string_view kImportSynopsis =
    "import [--to DIR] [--year-folders] [--dry-run] [--local-time] FILE|DIR...";

// `lead` and the synopsis, broken between words (never inside brackets) to lines of at most 92 characters,
// each line after the first indented to where the command's first option stands.
void PrintSynopsis(std::ostream& out, std::string_view lead, std::string_view synopsis);

// `pellmark --help`: every command's synopsis and what it does, and the exit statuses.
void PrintProgramUsage(std::ostream& out);

}  // namespace pellmark::app
