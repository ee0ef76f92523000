#pragma once
// Text and links for the gallery page. Whatever a file name holds, it can neither end an
// attribute or element nor start markup: the five markup characters become references,
// control characters and bytes that are not well-formed UTF-8 are shown as U+FFFD, and links
// are percent-encoded byte by byte (the browser turns them back into the same bytes).
#include <string>
#include <string_view>

namespace pellmark::archive {

// For element content and double- or single-quoted attribute values.
std::string HtmlText(std::string_view bytes);

// A relative URL for a path of '/'-separated names: every byte but ASCII letters, digits,
// '-', '.', '_', '~' and '/' as %XX. Safe inside an attribute without further escaping.
std::string UrlPath(std::string_view bytes);

}  // namespace pellmark::archive
