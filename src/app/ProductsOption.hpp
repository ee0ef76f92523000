#pragma once
// --products LIST of the commands that decode (`pellmark archive`, `pellmark --batch`): the
// products every NOAA picture of the run gets, in place of those the decoder parameters name.
#include <string>
#include <string_view>

namespace pellmark::app {

// The list as the decoder's P: token takes it, empty names (two commas) left out. Throws
// core::TUsageError for an empty list or a word the decoder does not know, naming the known ones.
std::string ProductsOptionValue(std::string_view list);

}  // namespace pellmark::app
