/*
 * Holds a registry export as a list of text lines and edits it in place. Parse() decodes the bytes
 * to UTF-8, splits them into rows and attaches a section index, and where possible a name and
 * value, to each line while keeping its raw text. Lookups use the parsed part and Serialize()
 * writes the raw part, so lines nobody set come back as they were read, apart from encoding and
 * line ends. Set() must therefore change raw text and value together. Only keys under
 * HKEY_CURRENT_USER can be found, and where a value occurs twice the later one counts.
 */
#include "settings/RegistryDocument.hpp"

#include <charconv>
#include <map>

namespace pellmark::settings {

namespace {

constexpr std::string_view kSignature4 = "REGEDIT4";
constexpr std::string_view kSignature5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER";

// Folds ASCII letters only and leaves the bytes of multi-byte UTF-8 characters alone, so "A"
// equals "a" but an accented capital differs from its small letter. The locale has no influence.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool StartsWithFold(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualFold(text.substr(0, prefix.size()), prefix);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Picks the sequence length by range and spreads the bits six to a byte: U+20AC becomes E2 82 AC.
// Surrogates and values above U+10FFFF are not checked here; the caller has to keep them out.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16LE to UTF-8; a lone surrogate becomes U+FFFD, an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) -> char32_t {
    return static_cast<unsigned char>(bytes[2 * i]) | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  };
  for (std::size_t i = 0; i < units; ++i) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra increment skips the low half just used.
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

// UTF-8 to UTF-16LE; a byte that does not start a valid sequence becomes U+FFFD.
std::string Utf8ToUtf16Le(std::string_view text) {
  std::string out;
  auto put = [&](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot start a
    // sequence, such as a stray continuation byte.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // The last continuation byte must lie inside the text, otherwise the loop below would read
    // past its end.
    bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc >> 6) != 0x2) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the Unicode range. C0 80, for instance,
    // decodes to 0, which needs no second byte.
    if (ok && ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
               cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      ok = false;
    }
    if (!ok) {
      // Only one byte is skipped, so a valid character right after the bad one is kept: E2
      // followed by "A" gives U+FFFD and then "A".
      put(0xFFFD);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // The reverse of the pairing in Utf16LeToUtf8: for U+1F600 the remainder 0xF600 splits into
      // 0x3D and 0x200, giving D83D DE00.
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// One layer of encoding: a UTF-16LE byte-order mark, a UTF-8 one, or a UTF-16LE export that
// lost its mark (recognised by its signature, "R\0E\0" or "W\0i\0").
bool DecodeLayer(std::string& text) {
  using namespace std::string_view_literals;
  // The signature literals below need their sv suffix: as plain C strings they would end at the
  // first zero byte, and a lone "R" would match an ordinary "REGEDIT4" text.
  if (StartsWith(text, "\xFF\xFE")) {
    text = Utf16LeToUtf8(std::string_view(text).substr(2));
  } else if (StartsWith(text, "\xEF\xBB\xBF")) {
    text.erase(0, 3);
  } else if (StartsWith(text, "R\0E\0"sv) || StartsWith(text, "W\0i\0"sv)) {
    text = Utf16LeToUtf8(text);
  } else {
    return false;
  }
  return true;
}

// Peels layers until none is left, so that the text written back (UTF-8, no mark) reads the
// same again.
std::string DecodeText(std::string_view bytes) {
  std::string text(bytes);
  // A doubled mark takes two rounds: once FF FE is decoded, a second mark stands in front as EF BB
  // BF. The loop ends because decoded text cannot begin with FF FE, the UTF-8 mark is cut off, and
  // a decoded signature starts with "RE" or "Wi".
  while (DecodeLayer(text)) {
  }
  return text;
}

std::vector<std::string> SplitSegments(std::string_view key) {
  std::vector<std::string> path;
  std::size_t start = 0;
  while (start <= key.size()) {
    std::size_t end = key.find('\\', start);
    if (end == std::string_view::npos) end = key.size();
    // Empty segments are dropped, so leading, trailing and doubled backslashes do not matter:
    // "\Software\\x\" gives "Software" and "x".
    if (end > start) path.emplace_back(key.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

// "\Software\x" is relative to HKEY_CURRENT_USER; "HKEY_CURRENT_USER\Software\x" names the
// root as well. A leading backslash makes a first segment of that name an ordinary key.
std::vector<std::string> SplitKey(std::string_view key) {
  std::vector<std::string> path = SplitSegments(key);
  if (!key.empty() && key.front() != '\\' && !path.empty() && EqualFold(path.front(), kCurrentUser)) {
    path.erase(path.begin());
  }
  return path;
}

bool SamePath(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!EqualFold(a[i], b[i])) return false;
  }
  return true;
}

// Compares whole segments, so "Soft" is no prefix of "Software". A path is a prefix of itself, and
// the empty path is a prefix of every path.
bool HasPrefixPath(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (!EqualFold(path[i], prefix[i])) return false;
  }
  return true;
}

std::string FoldString(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Fold(c);
  return out;
}

// A quoted string at the start of `s`: \\ and \" are escapes; any other backslash is kept as
// written, so hand-written Windows paths with single backslashes survive. Advances `s` past
// the closing quote; nothing when the quote is never closed.
std::optional<std::string> ReadQuoted(std::string_view& s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  std::size_t i = 1;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out += s[i + 1];
      i += 2;
      continue;
    }
    out += c;
    ++i;
  }
  // No closing quote was found; `s` still stands where it did on entry.
  return std::nullopt;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Escapes exactly the characters ReadQuoted unescapes, so any text without line breaks
    // survives the round trip: C:\d is written as "C:\\d".
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// The digits must be used up completely, so "0x1f" and "1g" are refused. The callers allow at most
// 8 digits, which always fit into 32 bits.
std::optional<std::uint32_t> ParseHexNumber(std::string_view digits, std::size_t max_digits) {
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  std::uint32_t number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// "xx,xx,..." with blanks allowed around each byte and continuation backslashes already removed.
std::optional<std::string> ParseHexBytes(std::string_view list) {
  std::string bytes;
  list = Trim(list);
  // An empty list is a valid value of zero bytes, which callers can tell from nullopt, the answer
  // to a malformed list.
  if (list.empty()) return bytes;
  std::size_t start = 0;
  while (true) {
    std::size_t end = list.find(',', start);
    const bool last = end == std::string_view::npos;
    std::string_view token = Trim(list.substr(start, last ? std::string_view::npos : end - start));
    if (token.empty()) {
      if (!last) return std::nullopt;  // ",," has no byte between
      break;                           // a comma before the end: nothing follows
    }
    auto byte = ParseHexNumber(token, 2);
    if (!byte) return std::nullopt;
    bytes += static_cast<char>(*byte);
    if (last) break;
    start = end + 1;
  }
  return bytes;
}

std::string StripTerminator(std::string text) {
  // Removes one zero only, the one FormatValueLine adds; further zeros belong to the text.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// hex(1) and hex(2) hold the string with its terminating zero, in UTF-16LE for version-5
// files and 8-bit for REGEDIT4; hex(4) is a little-endian 32-bit integer.
RegistryValue DecodeTyped(std::uint32_t type, const std::string& bytes, bool version5) {
  RegistryValue value;
  // A value that stays Other carries neither text nor number. Its bytes live on only in the raw
  // text of its line.
  value.type = RegistryType::Other;
  if (type == 1 || type == 2) {
    value.type = type == 1 ? RegistryType::String : RegistryType::ExpandString;
    value.text = StripTerminator(version5 ? Utf16LeToUtf8(bytes) : bytes);
  } else if (type == 4 && bytes.size() == 4) {
    value.type = RegistryType::Dword;
    // Starts from the last byte because the lowest comes first: 78,56,34,12 gives 0x12345678. A
    // type 4 value of any other length stays Other.
    for (int i = 3; i >= 0; --i) value.number = (value.number << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

std::string FormatHex(std::string_view prefix, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(prefix);
  // Counts the prefix but not the value name in front of it. With the prefix "hex(1):" the first
  // row breaks after 23 bytes (7 + 23 * 3 = 76) and later full rows after 25 (2 + 25 * 3 = 77).
  std::size_t column = out.size();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
    column += 2;
    // Commas and breaks come only between bytes, so the result never ends in a backslash that
    // would pull in the next line.
    if (i + 1 < bytes.size()) {
      out += ',';
      ++column;
      if (column > 75) {
        // The '\n' is the joiner used inside raw text; Serialize turns it into the line end of the
        // document.
        out += "\\\n  ";
        column = 2;
      }
    }
  }
  return out;
}

std::string FormatValueLine(std::string_view name, const RegistryValue& value, bool version5) {
  // An empty name stands for the key's default value, written as @ without quotes. Parse maps @
  // back to the empty name.
  std::string line = name.empty() ? std::string("@") : Quote(name);
  line += '=';
  if (value.type == RegistryType::Dword) {
    char digits[9];
    static constexpr char kDigits[] = "0123456789abcdef";
    // Takes the highest four bits first, with shifts from 28 down to 0, so 255 becomes "000000ff".
    for (int i = 0; i < 8; ++i) digits[i] = kDigits[(value.number >> (28 - 4 * i)) & 0xF];
    digits[8] = '\0';
    line += "dword:";
    line += digits;
  } else if (value.text.find_first_of("\r\n") != std::string::npos) {
    // A line break cannot stand inside a quoted string of this line-based syntax.
    std::string bytes = version5 ? Utf8ToUtf16Le(value.text) + std::string(2, '\0') : value.text + '\0';
    // The bytes include the terminator that DecodeTyped takes off again. "a", line feed, "b"
    // becomes 61,0a,62,00 in a REGEDIT4 document and 61,00,0a,00,62,00,00,00 in version 5.
    line += FormatHex("hex(1):", bytes);
  } else {
    line += Quote(value.text);
  }
  return line;
}

bool EndsWithBackslash(std::string_view raw) {
  // Blanks after the backslash are ignored, so a continuation with trailing spaces still counts.
  raw = Trim(raw);
  return !raw.empty() && raw.back() == '\\';
}

}  // namespace

RegistryDocument::RegistryDocument() { lines_.push_back(Line{std::string(kSignature4)}); }

RegistryDocument RegistryDocument::Parse(std::string_view bytes) {
  RegistryDocument doc;
  // Drops the signature line the constructor put in; the input brings its own.
  doc.lines_.clear();
  const std::string text = DecodeText(bytes);

  // These are views into `text`, which must stay unchanged until the last row has been copied into
  // a line.
  std::vector<std::string_view> rows;
  std::size_t start = 0;
  // A final line end opens no further row, so "a\n" is one row. Serialize ends each row with a
  // line end, so input that lacks the last one gains it.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view row(text.data() + start, end - start);
    // Carriage returns are cut from every row, but the first row alone decides crlf_, so input
    // with mixed line ends is written back with one kind.
    if (!row.empty() && row.back() == '\r') {
      row.remove_suffix(1);
      // A file from Windows keeps its line ends when written back.
      if (rows.empty() && end < text.size()) doc.crlf_ = true;
    }
    rows.push_back(row);
    start = end + 1;
  }

  if (!rows.empty()) {
    std::string_view first = Trim(rows.front());
    // Decides whether hex strings are read and written as UTF-16LE. The comparison is exact, and
    // any other first line means 8-bit strings.
    doc.version5_ = first == kSignature5;
  }

  // Stays -1 until the first header; a value above it is kept as text but cannot be looked up.
  int section = -1;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Line line{std::string(rows[r]), section};
    std::string_view body = Trim(rows[r]);
    if (!body.empty() && body.front() == '[') {
      Section s;
      if (body.size() >= 2 && body.back() == ']' && body[1] != '-') {
        std::string_view inner = body.substr(1, body.size() - 2);
        std::size_t slash = inner.find('\\');
        std::string_view root = inner.substr(0, slash);
        // A header naming only the root, without a backslash, is accepted too and gives the empty
        // path.
        if (EqualFold(Trim(root), kCurrentUser)) {
          s.current_user = true;
          if (slash != std::string_view::npos) s.path = SplitSegments(inner.substr(slash + 1));
        }
      }
      // Deletions, other roots and broken headers hold values that are not ours to read.
      doc.sections_.push_back(std::move(s));
      // Lines hold an index rather than a pointer, because sections_ may reallocate as it grows.
      section = static_cast<int>(doc.sections_.size()) - 1;
      line.section = section;
      doc.lines_.push_back(std::move(line));
      continue;
    }
    // Blank lines, comments and the signature end up here and survive as raw text only.
    if (body.empty() || (body.front() != '"' && body.front() != '@')) {
      doc.lines_.push_back(std::move(line));
      continue;
    }

    std::string_view rest = body;
    std::optional<std::string> name;
    if (rest.front() == '@') {
      name = std::string();
      rest.remove_prefix(1);
    } else {
      name = ReadQuoted(rest);
    }
    rest = TrimLeft(rest);
    if (!name || rest.empty() || rest.front() != '=') {
      doc.lines_.push_back(std::move(line));
      continue;
    }
    rest = TrimLeft(rest.substr(1));

    std::optional<RegistryValue> value;
    if (!rest.empty() && rest.front() == '"') {
      std::optional<std::string> data = ReadQuoted(rest);
      // Anything but blanks after the closing quote leaves the value unset, and the line is then
      // kept as plain text.
      if (data && Trim(rest).empty()) value = RegistryValue::String(std::move(*data));
    } else if (StartsWithFold(rest, "dword:")) {
      if (auto number = ParseHexNumber(Trim(rest.substr(6)), 8)) value = RegistryValue::Dword(*number);
    } else if (StartsWithFold(rest, "hex")) {
      // Byte lists may run over several lines, each but the last ending in a backslash.
      // Whether a line continues depends on that line alone, not on what was joined so far.
      std::string list(rest);
      // The list always ends with the trimmed text of rows[r], so the character popped is that
      // row's backslash: "hex:01,\" followed by "02" becomes "hex:01,02". Advancing `r` here also
      // keeps the outer loop from reading the joined rows again, while line.raw keeps them as
      // written.
      while (EndsWithBackslash(rows[r]) && r + 1 < rows.size()) {
        list = std::string(Trim(list));
        list.pop_back();
        ++r;
        line.raw += '\n';
        line.raw += rows[r];
        list += Trim(rows[r]);
      }
      line.open_end = EndsWithBackslash(rows[r]);
      if (line.open_end) {
        // Cut off by the end of the file: the bytes so far, as once a blank line follows.
        list = std::string(Trim(list));
        list.pop_back();
      }
      std::string_view data = list;
      std::optional<std::uint32_t> type;
      if (StartsWithFold(data, "hex:")) {
        // Plain "hex:" has no number in brackets; it is handled as type 3, which DecodeTyped
        // leaves as Other.
        type = 3;
        data.remove_prefix(4);
      } else if (StartsWithFold(data, "hex(")) {
        std::size_t close = data.find(')');
        if (close != std::string_view::npos && close + 1 < data.size() && data[close + 1] == ':') {
          // The type is itself hexadecimal and starts after the four characters of "hex(", so
          // "hex(2):" yields 2. If it does not parse, the line stays plain text.
          type = ParseHexNumber(data.substr(4, close - 4), 8);
          data.remove_prefix(close + 2);
        }
      }
      if (type) {
        if (auto bytes = ParseHexBytes(data)) value = DecodeTyped(*type, *bytes, doc.version5_);
      }
    }
    if (value && section >= 0) {
      line.is_value = true;
      line.name = std::move(*name);
      line.value = std::move(*value);
    }
    doc.lines_.push_back(std::move(line));
  }
  // Empty input becomes the same as a new document, so a later Set() still produces text with a
  // signature.
  if (doc.lines_.empty()) doc.lines_.push_back(Line{std::string(kSignature4)});
  return doc;
}

std::string RegistryDocument::Serialize() const {
  std::string out;
  bool open_continuation = false;
  for (const Line& line : lines_) {
    // Only a byte list cut short by the end of the file ends in a backslash; a blank line
    // stops it from swallowing whatever was added after it.
    const std::string_view newline = crlf_ ? "\r\n" : "\n";
    if (open_continuation) out += newline;
    // The test is <= so that an empty raw text still runs once and writes its blank line.
    for (std::size_t start = 0; start <= line.raw.size();) {
      // Continuation lines are held joined by '\n'.
      std::size_t end = line.raw.find('\n', start);
      if (end == std::string::npos) end = line.raw.size();
      out.append(line.raw, start, end - start);
      out += newline;
      start = end + 1;
    }
    open_continuation = line.open_end;
  }
  return out;
}

int RegistryDocument::FindSection(const std::vector<std::string>& path) const {
  // Searches backwards because a key may have several sections; new values then go to the last
  // one.
  for (int i = static_cast<int>(sections_.size()) - 1; i >= 0; --i) {
    if (sections_[i].current_user && SamePath(sections_[i].path, path)) return i;
  }
  return -1;
}

// Does not stop at the first match: the last one wins, as if the lines were applied from top to
// bottom. Find and Set share this, so Set changes the very line Find reads.
int RegistryDocument::FindLine(const std::vector<std::string>& path, std::string_view name) const {
  int found = -1;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.is_value && line.section >= 0 && sections_[line.section].current_user &&
        EqualFold(line.name, name) && SamePath(sections_[line.section].path, path)) {
      found = static_cast<int>(i);
    }
  }
  return found;
}

bool RegistryDocument::KeyExists(std::string_view key) const {
  const std::vector<std::string> path = SplitKey(key);
  for (const Section& s : sections_) {
    // A section for a deeper key is enough: [HKEY_CURRENT_USER\Software\a\b] makes "\Software\a"
    // exist although it has no section of its own.
    if (s.current_user && HasPrefixPath(s.path, path)) return true;
  }
  // The root itself always exists, even in a document without sections.
  return path.empty();
}

std::optional<RegistryValue> RegistryDocument::Find(std::string_view key, std::string_view name) const {
  const int line = FindLine(SplitKey(key), name);
  if (line < 0) return std::nullopt;
  return lines_[line].value;
}

void RegistryDocument::SetString(std::string_view key, std::string_view name, std::string_view text) {
  Set(key, name, RegistryValue::String(std::string(text)));
}

void RegistryDocument::SetDword(std::string_view key, std::string_view name, std::uint32_t number) {
  Set(key, name, RegistryValue::Dword(number));
}

void RegistryDocument::Set(std::string_view key, std::string_view name, const RegistryValue& value) {
  const std::vector<std::string> path = SplitKey(key);
  if (const int existing = FindLine(path, name); existing >= 0) {
    Line& line = lines_[existing];
    // Keeps the name as the line already spells it, not as the caller does. The new text replaces
    // all rows of a continued byte list and is complete, so open_end is cleared below.
    line.raw = FormatValueLine(line.name, value, version5_);
    line.value = value;
    line.open_end = false;
    return;
  }

  Line line{FormatValueLine(name, value, version5_)};
  line.is_value = true;
  line.name = std::string(name);
  line.value = value;

  int section = FindSection(path);
  if (section >= 0) {
    // After the last non-blank line of the section's last occurrence, so blank lines that
    // separate it from the next section stay where they are.
    std::size_t at = lines_.size();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      // The section's header is one of its own non-blank lines, so `at` is always found and lies
      // at least one past the header.
      if (lines_[i].section == section && !Trim(lines_[i].raw).empty()) at = i + 1;
    }
    line.section = section;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return;
  }

  Section s;
  s.path = path;
  s.current_user = true;
  sections_.push_back(std::move(s));
  section = static_cast<int>(sections_.size()) - 1;
  // Sets the new section off with a blank line unless one is there already. The blank counts as
  // part of the preceding section.
  if (!lines_.empty() && !Trim(lines_.back().raw).empty()) lines_.push_back(Line{"", lines_.back().section});
  std::string header = "[" + std::string(kCurrentUser);
  for (const std::string& segment : path) header += "\\" + segment;
  header += "]";
  lines_.push_back(Line{std::move(header), section});
  line.section = section;
  lines_.push_back(std::move(line));
}

std::vector<RegistryEntry> RegistryDocument::Entries() const {
  std::vector<RegistryEntry> entries;
  std::map<std::string, std::size_t> index;
  for (const Line& line : lines_) {
    if (!line.is_value || line.section < 0 || !sections_[line.section].current_user) continue;
    const Section& s = sections_[line.section];
    std::string id;
    for (const std::string& segment : s.path) id += FoldString(segment) + '\\';
    // The \x01 keeps key and name apart, since a name may contain backslashes: name "b\c" under
    // "\a" and name "c" under "\a\b" get different ids.
    id += '\x01' + FoldString(line.name);
    // emplace leaves an existing id alone, so a repeated value keeps the position and spelling of
    // its first occurrence and takes only the later value, in agreement with Find.
    auto [it, added] = index.emplace(id, entries.size());
    if (added) {
      std::string key;
      // The leading backslash makes the key usable in Find as it is: SplitKey then treats even a
      // first segment called HKEY_CURRENT_USER as an ordinary key.
      for (const std::string& segment : s.path) key += "\\" + segment;
      entries.push_back(RegistryEntry{std::move(key), line.name, line.value});
    } else {
      entries[it->second].value = line.value;
    }
  }
  return entries;
}

}  // namespace pellmark::settings
