#pragma once
// Finding a pass of the results folder's pass list by the id Pellmark gives us.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "passlist/PassDetails.hpp"

namespace pellmark::orbelin {

inline constexpr std::string_view kPassListName = "PassList.txt";

struct TPassLookup {
  std::optional<passlist::TPassDetails> Pass;
  // Lines skipped because their duration is not a whole number.
  int UnreadableLines = 0;
};

// The first line, in file order, whose pass id is pass_id, letter case ignored (the lines are
// read in upper case, as Pellmark reads them). Any of the three layouts may be mixed.
TPassLookup FindPass(const std::vector<std::string>& lines, std::string_view pass_id);

}  // namespace pellmark::orbelin
