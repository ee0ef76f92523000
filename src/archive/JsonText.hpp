#pragma once
// JSON strings for the report. Well-formed UTF-8 passes through; quotes, backslashes and
// control characters are escaped; a byte that is not part of well-formed UTF-8 becomes the
// lone surrogate \udcXX (XX the byte), as Python's "surrogateescape" does, so every name
// comes back byte for byte: json.loads(line)["path"].encode("utf-8", "surrogateescape").
#include <string>
#include <string_view>

namespace pellmark::archive {

// The text as a JSON string, with its quotes.
std::string JsonString(std::string_view bytes);

}  // namespace pellmark::archive
