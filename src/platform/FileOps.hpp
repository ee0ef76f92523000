#pragma once
// The file tests and changes a run makes on names it did not create. They answer or report,
// and never raise: a file that cannot be deleted or renamed is simply left as it was.
#include <string>

namespace pellmark::platform {

// Whether a file (anything but a folder, after following links) exists at path.
bool FileExists(const std::string& path) noexcept;

// Removes the file; false when there was none or it could not be removed.
bool DeleteFile(const std::string& path) noexcept;

// Renames from to to, but never over an existing file: when to exists (or appears at the same
// moment), false and nothing changes. Atomic where the file system knows no-replace renames;
// on one that knows neither those nor hard links (FAT) the test for an existing name and the
// rename are two steps.
bool RenameFile(const std::string& from, const std::string& to) noexcept;

}  // namespace pellmark::platform
