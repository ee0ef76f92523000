#pragma once
// The folder of this user's lock files, shared by the decoder lock and the run lock, and by
// every program that takes part in them.
//
// It is $QUENMOOR_RUNTIME_DIR when that is set and not empty, else $XDG_RUNTIME_DIR/Quenmoor,
// else /tmp/Quenmoor-<uid>. The folder is created 0700 when missing. Under /tmp anyone may
// create names, so there it must be a real folder of ours closed to others.
#include <filesystem>
#include <string>

namespace pellmark::platform {

// By the rule above; reads the environment on every call.
std::filesystem::path RuntimeFolder();

// Creates folder (and its parents) when missing; when it is the /tmp fallback of the rule,
// also checks it is private to this user. Returns the reason it cannot be used, or "".
std::string PrepareRuntimeFolder(const std::filesystem::path& folder);

// The check of the /tmp fallback, for any folder: it must be a real folder (not a link), owned
// by this user, with no permission for group or others. Returns why it is not, or "".
std::string CheckPrivateFolder(const std::filesystem::path& folder);

}  // namespace pellmark::platform
