#include "orbelin/PassLookup.hpp"

#include "passlist/PassList.hpp"
#include "passlist/Text.hpp"
#include "passlist/WholeNumber.hpp"

namespace pellmark::orbelin {

TPassLookup FindPass(const std::vector<std::string>& lines, std::string_view pass_id) {
  const std::string wanted = passlist::UpperCase(passlist::Trim(pass_id));
  TPassLookup found;
  for (const std::string& line : lines) {
    try {
      passlist::TPassDetails pass = passlist::ParsePassLine(line);
      if (pass.PassId == wanted) {
        found.Pass = std::move(pass);
        break;
      }
    } catch (const passlist::EConvertError&) {
      // Pellmark stops its parse at such a line; we only need ours, so one bad line elsewhere
      // in the list must not cost the overlay.
      ++found.UnreadableLines;
    }
  }
  return found;
}

}  // namespace pellmark::orbelin
