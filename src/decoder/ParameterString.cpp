#include "decoder/ParameterString.hpp"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace pellmark::decoder {

namespace {

// The recording's file name without folder and extension, as Pellmark's output name uses it.
std::string_view BaseName(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return name;
}

bool ParseNumber(std::string_view text, double low, double high, double& value) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !(v >= low && v <= high)) return false;
  value = v;
  return true;
}

bool IsBitmapName(std::string_view path) {
  if (path.size() < 4) return false;
  std::string tail(path.substr(path.size() - 4));
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".bmp";
}

bool IsRegularFile(std::string_view path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

}  // namespace

TJob SplitParameterString(std::string_view text) {
  static constexpr std::string_view kExtensions[] = {".png", ".jpg", ""};
  std::optional<TJob> first;
  for (size_t blank = text.find(' '); blank != std::string_view::npos; blank = text.find(' ', blank + 1)) {
    const std::string_view input = text.substr(0, blank);
    const std::string_view rest = text.substr(blank + 1);
    const std::string_view base = BaseName(input);
    if (base.empty()) continue;
    for (std::string_view extension : kExtensions) {
      // Only a bitmap's output has no extension; without this a blank in a recording's name
      // would let "/r/pass" + " 1.wav ..." read as a bitmap "/r/pass".
      if (extension.empty() && !IsBitmapName(input)) continue;
      const std::string tail = "/" + std::string(base) + std::string(extension);
      for (size_t at = rest.find(tail); at != std::string_view::npos; at = rest.find(tail, at + 1)) {
        const size_t end = at + tail.size();
        if (end != rest.size() && rest[end] != ' ') continue;
        TJob job{std::string(input), std::string(rest.substr(0, end)), SplitTokens(rest.substr(end))};
        if (IsRegularFile(job.Input)) return job;
        if (!first) first = std::move(job);
      }
    }
  }
  if (!first) {
    throw EUsageError(
        "cannot tell the recording from the output image in \"" + std::string(text) +
        "\": the output must be a folder, \"/\" and the recording's name without its extension, "
        "with \".png\", \".jpg\" or nothing");
  }
  return *first;
}

std::vector<std::string> SplitTokens(std::string_view text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    if (j > i) tokens.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return tokens;
}

TDecodeSettings ParseParameters(const std::vector<std::string>& tokens, std::vector<std::string>& warnings) {
  TDecodeSettings settings;
  for (const std::string& token : tokens) {
    const std::string_view value = std::string_view(token).substr(1);
    double number = 0;
    bool understood = true;
    if (token == "S" || token == "N") {
      settings.Northbound = token == "N";
    } else if (token == "H" || token == "B" || token == "2HLS") {
      // Tokens of the controller's default table that this decoder has no use for: an
      // unattended run should not warn about its own defaults on every recording.
    } else if (token.rfind("M:", 0) == 0 && token.size() > 2) {
      settings.Model = token.substr(2);
    } else if (token[0] == 'F' && ParseNumber(value, 1000, 400000, number)) {
      settings.TrueRate = number;
    } else if (token[0] == 'G' && ParseNumber(value, 0.2, 5, number)) {
      settings.Gamma = number;
    } else if (token[0] == 'C' && (value == "0" || value == "1")) {
      settings.Contrast = value[0] - '0';
    } else if (token[0] == 'L' && ParseNumber(value, 30, 480, number)) {
      settings.LinesPerMinute = number;
    } else {
      understood = false;
    }
    if (!understood) warnings.push_back("ignoring the parameter \"" + token + "\", which is not understood");
  }
  return settings;
}

}  // namespace pellmark::decoder
