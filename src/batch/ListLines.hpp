#pragma once
// A view list held as lines in memory, filled as ListAdd asks: the skipped list keeps its
// lines in alphabetical order (an equal line goes after those already there), the others
// append.
#include <string>
#include <string_view>
#include <vector>

#include "batch/ViewInterface.hpp"

namespace pellmark::batch {

void AddListLine(std::vector<std::string>& lines, TViewList list, std::string_view line);

}  // namespace pellmark::batch
