#pragma once
// File names on Linux are bytes: the report and the gallery must carry any of them, valid
// UTF-8 or not.
#include <cstddef>
#include <string_view>

namespace pellmark::archive {

// The length of the well-formed UTF-8 sequence at the start of text (1 .. 4), or 0 when the
// first byte does not begin one (overlong forms, surrogates and code points above U+10FFFF
// are not well formed). text must not be empty.
size_t Utf8SequenceLength(std::string_view text);

}  // namespace pellmark::archive
