#include "core/Format.hpp"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace pellmark::core {

namespace {

// The conversions messages are written with. Anything else is a typo in a format, and
// printing it some guessed way would hide it.
constexpr std::array<std::string_view, 9> kSupported = {"%d",   "%s",   "%f",  "%.1f", "%.3f",
                                                        "%.8u", "%.2d", "%9d", "%%"};

struct Conversion {
  std::string_view text;  // as written, from '%' to the conversion letter
  int width = 0;
  int precision = -1;  // -1: none given
  char type = 0;
};

[[noreturn]] void Fail(std::string_view format, const std::string& problem) {
  throw std::invalid_argument("Format \"" + std::string(format) + "\": " + problem);
}

int ReadNumber(std::string_view format, size_t& pos) {
  int value = 0;
  while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9' && value < 1000) {
    value = value * 10 + (format[pos++] - '0');
  }
  return value;
}

// pos is at the '%'; leaves it after the conversion letter.
Conversion ReadConversion(std::string_view format, size_t& pos) {
  const size_t start = pos++;
  Conversion conversion;
  conversion.width = ReadNumber(format, pos);
  if (pos < format.size() && format[pos] == '.') {
    ++pos;
    conversion.precision = ReadNumber(format, pos);
  }
  if (pos >= format.size()) Fail(format, "incomplete conversion at the end");
  conversion.type = format[pos++];
  conversion.text = format.substr(start, pos - start);
  bool supported = false;
  for (std::string_view known : kSupported) supported = supported || known == conversion.text;
  if (!supported) Fail(format, "unsupported conversion \"" + std::string(conversion.text) + "\"");
  return conversion;
}

const char* KindOf(const FormatArg& arg) {
  switch (arg.index()) {
    case 0:
    case 1:
      return "an integer";
    case 2:
      return "a real number";
    default:
      return "a string";
  }
}

[[noreturn]] void Mismatch(std::string_view format, const Conversion& conversion, size_t number,
                           const FormatArg& arg, const char* wanted) {
  Fail(format, "argument " + std::to_string(number) + " for \"" + std::string(conversion.text) + "\" is " +
                   KindOf(arg) + ", " + wanted + " was expected");
}

void AppendInteger(std::string& out, const Conversion& c, const FormatArg& arg) {
  char digits[64];
  if (const auto* value = std::get_if<int64_t>(&arg)) {
    std::snprintf(digits, sizeof digits, "%*.*" PRId64, c.width, c.precision, *value);
  } else {
    std::snprintf(digits, sizeof digits, "%*.*" PRIu64, c.width, c.precision, std::get<uint64_t>(arg));
  }
  out += digits;
}

locale_t ClassicLocale() {
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return classic;
}

void AppendReal(std::string& out, const Conversion& c, long double value, char separator) {
  // The digits come from printf, which rounds the exact binary value; the thread is switched
  // to the C locale for the call so that a program that adopted the user's locale globally
  // (as a Qt application does) still gets '.', which is then replaced exactly once.
  char digits[5200];  // the widest long double written in full, with room to spare
  const locale_t previous = uselocale(ClassicLocale());
  std::snprintf(digits, sizeof digits, "%*.*Lf", c.width, c.precision < 0 ? 2 : c.precision, value);
  uselocale(previous);
  std::string_view text(digits);
  const size_t point = text.find('.');
  if (point == std::string_view::npos) {
    out += text;
    return;
  }
  out += text.substr(0, point);
  out += separator;
  out += text.substr(point + 1);
}

char ResolveSeparator() {
  const locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (numeric == static_cast<locale_t>(nullptr)) return '.';  // the named locale is not installed
  const std::string_view radix = nl_langinfo_l(RADIXCHAR, numeric);
  // A separator of several bytes (a UTF-8 sign) cannot be a char; such users get '.'.
  const char separator = radix.size() == 1 ? radix.front() : '.';
  freelocale(numeric);
  return separator;
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string("\x01") : std::string(value);
}

}  // namespace

char DecimalSeparator() {
  // Looking the locale up costs a file open; the environment rarely changes, so the answer is
  // kept for as long as the variables that choose it stay the same.
  static std::mutex mutex;
  static std::string cached_key;
  static char cached_separator = 0;
  std::string key = EnvironmentValue("LC_ALL");
  key += '\0';
  key += EnvironmentValue("LC_NUMERIC");
  key += '\0';
  key += EnvironmentValue("LANG");
  const std::lock_guard lock(mutex);
  if (cached_separator == 0 || key != cached_key) {
    cached_separator = ResolveSeparator();
    cached_key = std::move(key);
  }
  return cached_separator;
}

std::string FormatVector(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  size_t next = 0;
  char separator = 0;
  size_t pos = 0;
  while (pos < format.size()) {
    const size_t percent = format.find('%', pos);
    if (percent == std::string_view::npos) {
      out += format.substr(pos);
      break;
    }
    out += format.substr(pos, percent - pos);
    pos = percent;
    const Conversion conversion = ReadConversion(format, pos);
    if (conversion.type == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      Fail(format, "no argument for \"" + std::string(conversion.text) + "\" (argument " +
                       std::to_string(next + 1) + ")");
    }
    const FormatArg& arg = args[next++];
    switch (conversion.type) {
      case 'd':
        if (arg.index() > 1) Mismatch(format, conversion, next, arg, "an integer");
        AppendInteger(out, conversion, arg);
        break;
      case 'u':
        if (arg.index() > 1) Mismatch(format, conversion, next, arg, "an unsigned integer");
        if (const auto* value = std::get_if<int64_t>(&arg); value != nullptr && *value < 0) {
          Fail(format, "argument " + std::to_string(next) + " for \"" + std::string(conversion.text) +
                           "\" is negative (" + std::to_string(*value) + ")");
        }
        AppendInteger(out, conversion, arg);
        break;
      case 'f':
        if (arg.index() != 2) Mismatch(format, conversion, next, arg, "a real number");
        if (separator == 0) separator = DecimalSeparator();
        AppendReal(out, conversion, std::get<long double>(arg), separator);
        break;
      default:  // 's', the only other letter the table lets through
        if (arg.index() != 3) Mismatch(format, conversion, next, arg, "a string");
        out += std::get<std::string_view>(arg);
        break;
    }
  }
  if (next < args.size()) {
    Fail(format, "more arguments (" + std::to_string(args.size()) + ") than conversions (" +
                     std::to_string(next) + ")");
  }
  return out;
}

}  // namespace pellmark::core
