#pragma once
// The map library every gallery folder gets a copy of (Leaflet, from the npm registry, pinned
// by src/archive/web/package-lock.json and installed from there by the build), carried inside
// the program so that a gallery is complete wherever it is written and its page loads nothing
// from anywhere but its own folder.
#include <string_view>

namespace pellmark::archive {

extern const std::string_view kLeafletScript;
extern const std::string_view kLeafletStyle;
extern const std::string_view kLeafletLicense;

}  // namespace pellmark::archive
