#pragma once
// Splitting a path into folder, name and extension, with '/' as the one separator.
//   ExtractFilePath("/a/b.wav") == "/a/"   (empty when there is no separator)
//   ExtractFileName("/a/b.wav") == "b.wav"
//   ExtractFileExt("/a/b.WAV")  == ".WAV"  (from the last dot of the name; ".wav" alone is
//                                           all extension; empty without a dot)
//   BaseName("/a/b.c.wav")      == "b.c"   (name without its extension)
#include <string_view>

namespace pellmark::batch {

std::string_view ExtractFilePath(std::string_view path);
std::string_view ExtractFileName(std::string_view path);
std::string_view ExtractFileExt(std::string_view path);
std::string_view BaseName(std::string_view path);

}  // namespace pellmark::batch
