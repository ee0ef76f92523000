#pragma once
// Predicted passes into the results folder's pass list, as dated lines
// (orbit::DatedPassListLine: "200303010832 S 10 NOAA 14").
//
// The new lines are merged with the file's: every line already there stays as it is (a line
// equal to one of them, letter case ignored, is not added twice), and the whole is sorted as
// Pellmark sorts it. The file is replaced atomically (platform/AtomicFile.hpp), keeping its
// permissions, so a reader sees the old list or the new, never half.
#include <filesystem>
#include <string>
#include <vector>

#include "orbit/PassPrediction.hpp"

namespace pellmark::orbelin {

struct TMergeResult {
  int Added = 0;  // new lines written
  int Total = 0;  // lines in the file now
};

// Throws std::runtime_error saying what failed when the existing list cannot be read or the
// new one cannot be written; the existing file is then unchanged and no temporary is left.
TMergeResult MergePassList(const std::filesystem::path& file, const std::vector<std::string>& lines);

}  // namespace pellmark::orbelin
