// Pass lists are written by another program and edited by hand: any bytes must parse to
// passes or to a bad-duration error, never crash, and the passes must survive matching.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.hpp"
#include "batch/PassMatching.hpp"
#include "core/StringList.hpp"
#include "passlist/PassList.hpp"
#include "passlist/WholeNumber.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellmark;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  core::StringList lines(true, core::TDuplicates::dupIgnore);
  for (std::string& line : passlist::SplitPassListText(text)) lines.Add(std::move(line));

  core::StringList passes;
  std::string first_day, last_day;
  try {
    passlist::ParsePassLines(lines, passes, first_day, last_day);
  } catch (const passlist::EConvertError&) {
    // A bad duration ends the parse; the passes before it stay and are used below.
  }
  if (first_day.size() > 4 || last_day.size() > 4) __builtin_trap();
  for (int i = 0; i < passes.Count(); ++i)
    (void)passlist::PassListBoxLine(*passes.ObjectAs<passlist::TPassDetails>(i));

  const platform::LocalDateTime now{2026, 2, 29, 23, 59, 0, 0};
  for (const char* path : {"/in/06151230.wav", "/in/12312359x.wav", "/in/x.wav"}) {
    try {
      const std::optional<int> found = batch::FindPass(passes, path, "Sich", 2000000, -61, now);
      if (found && (*found < 0 || *found >= passes.Count())) __builtin_trap();
    } catch (const passlist::EConvertError&) {
      // A malformed key of the pass the walk settled on.
    }
  }
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
