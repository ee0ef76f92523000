#include "orbelin/PassListWriter.hpp"

#include <sys/stat.h>

#include <optional>
#include <stdexcept>
#include <system_error>

#include "core/StringList.hpp"
#include "passlist/PassList.hpp"
#include "platform/AtomicFile.hpp"

namespace pellmark::orbelin {

TMergeResult MergePassList(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  core::StringList merged = passlist::SortedPassLines();
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    const std::optional<std::vector<std::string>> existing = passlist::ReadPassListFile(file.string());
    if (!existing)
      throw std::runtime_error("cannot read the pass list " + file.string() + ": left as it was");
    passlist::MergePassLines(merged, *existing);
  }
  TMergeResult result;
  result.Added = passlist::MergePassLines(merged, lines);
  result.Total = merged.Count();
  const std::string bytes = passlist::PassListText(merged);

  struct stat old {};
  const std::optional<mode_t> mode =
      ::stat(file.c_str(), &old) == 0 ? std::optional<mode_t>(old.st_mode & 07777) : std::nullopt;
  try {
    platform::TAtomicFile output(file.string(), platform::TAtomicMode::amReplace, mode);
    output.Write(bytes);
    output.Commit();
  } catch (const platform::EAtomicFileError& e) {
    throw std::runtime_error(std::string(e.what()) + " (the pass list is left as it was)");
  }
  return result;
}

}  // namespace pellmark::orbelin
