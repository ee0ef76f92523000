#pragma once
// The naming rules of a run. A recording's images go to the destination folder under the
// recording's file name: DestinationName joins the folder and the file-name part of a path
// with one '/', as it is (a folder given with a final '/' gives "//", which names the same
// file). An empty folder is the recording's own folder, never the root.
#include <string>
#include <string_view>

namespace pellmark::batch {

// folder + "/" + the file-name part of path; path itself when folder is empty.
std::string DestinationName(std::string_view path, std::string_view folder);

// path with the extension of its file name (from its last dot) replaced by extension, which
// may be empty to remove it; a name without a dot gets extension appended.
std::string ChangeFileExt(std::string_view path, std::string_view extension);

// Whether the recording is a bitmap: its extension in lower case is ".bmp".
bool IsBitmapRecording(std::string_view path);

// The name, without extension, whose .bmp, .jpg or .png in dest means the recording was
// decoded before: its base name in dest, followed by "-a" for a bitmap.
std::string AlreadyDoneStem(std::string_view path, std::string_view dest);

}  // namespace pellmark::batch
