#include "core/CommaText.hpp"

namespace pellmark::core {

namespace {

constexpr char kQuote = '"';
constexpr char kDelimiter = ',';

// Bytes are compared unsigned: UTF-8 continuation bytes are ordinary text, not blanks.
bool AtOrBelowBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool NeedsQuotes(const std::string& entry) {
  for (char c : entry) {
    if (AtOrBelowBlank(c) || c == kQuote || c == kDelimiter) return true;
  }
  return false;
}

void AppendQuoted(std::string& out, const std::string& entry) {
  out += kQuote;
  for (char c : entry) {
    if (c == kQuote) out += kQuote;
    out += c;
  }
  out += kQuote;
}

// Reads a quoted entry starting at text[pos] == '"'; leaves pos after its closing quote, or
// at the end when the quote is never closed (the rest of the text is then the entry).
std::string ReadQuoted(std::string_view text, size_t& pos) {
  std::string entry;
  ++pos;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c != kQuote) {
      entry += c;
    } else if (pos < text.size() && text[pos] == kQuote) {
      entry += kQuote;
      ++pos;
    } else {
      break;
    }
  }
  return entry;
}

void SkipBlanks(std::string_view text, size_t& pos) {
  while (pos < text.size() && AtOrBelowBlank(text[pos])) ++pos;
}

}  // namespace

std::string WriteCommaText(const std::vector<std::string>& entries) {
  // Without this one case a list holding a single empty entry would read back as no entry.
  if (entries.size() == 1 && entries.front().empty()) return std::string(2, kQuote);
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += kDelimiter;
    if (NeedsQuotes(entries[i])) {
      AppendQuoted(out, entries[i]);
    } else {
      out += entries[i];
    }
  }
  return out;
}

std::vector<std::string> ReadCommaText(std::string_view text) {
  std::vector<std::string> entries;
  size_t pos = 0;
  SkipBlanks(text, pos);
  while (pos < text.size()) {
    if (text[pos] == kQuote) {
      entries.push_back(ReadQuoted(text, pos));
    } else {
      const size_t start = pos;
      while (pos < text.size() && !AtOrBelowBlank(text[pos]) && text[pos] != kDelimiter) ++pos;
      entries.emplace_back(text.substr(start, pos - start));
    }
    SkipBlanks(text, pos);
    // Only one comma belongs to the entry just read: a second one starts an empty entry, and
    // a comma that ends the text starts nothing.
    if (pos < text.size() && text[pos] == kDelimiter) {
      ++pos;
      SkipBlanks(text, pos);
    }
  }
  return entries;
}

}  // namespace pellmark::core
