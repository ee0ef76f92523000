#pragma once
// The running executable, from /proc/self/exe.
#include <filesystem>
#include <string>

namespace pellmark::platform {

// The full path of the running executable; empty when /proc cannot tell (a replaced or
// deleted binary still gives its path, without the kernel's " (deleted)" mark).
std::filesystem::path ExePath();

// The executable's file name without folder and extension ("pellmark" for
// /usr/bin/pellmark); the C library's short invocation name when /proc cannot tell.
std::string ExeBaseName();

// The base name of a given executable path, by the same rule.
std::string ExeBaseName(const std::filesystem::path& exe);

}  // namespace pellmark::platform
