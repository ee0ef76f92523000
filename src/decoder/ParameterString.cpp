#include "decoder/ParameterString.hpp"

#include <limits.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "decoder/ProductList.hpp"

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
  // Longer than the system takes: it cannot name a file, and asking costs its length.
  if (path.size() >= PATH_MAX) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

}  // namespace

TJob SplitParameterString(std::string_view text) {
  if (text.size() > kMaxParameterString) {
    throw core::TUsageError("the argument is " + std::to_string(text.size()) + " bytes long, more than the " +
                            std::to_string(kMaxParameterString) +
                            " a recording path, an image path and parameters can take; refusing it");
  }
  // Where an output may end: at a blank or at the end of the text. Its file name then runs
  // from the last '/' before that end, and must be the recording's base name and extension.
  std::vector<size_t> ends;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') ends.push_back(i);
  }
  ends.push_back(text.size());
  static constexpr std::string_view kExtensions[] = {".png", ".jpg", ""};
  // By extension: the output file name without it -> where such outputs have their last '/'
  // and their end, in the order of the ends (so, for one name, of the '/' as well).
  using TPlaces = std::vector<std::pair<size_t, size_t>>;
  std::unordered_map<std::string_view, TPlaces> outputs[std::size(kExtensions)];
  size_t last_slash = std::string_view::npos;
  for (size_t i = 0, e = 0; e < ends.size(); ++e) {
    for (; i < ends[e]; ++i) {
      if (text[i] == '/') last_slash = i;
    }
    if (last_slash == std::string_view::npos) continue;
    const std::string_view name = text.substr(last_slash + 1, ends[e] - last_slash - 1);
    for (size_t x = 0; x < std::size(kExtensions); ++x) {
      const std::string_view extension = kExtensions[x];
      if (name.size() >= extension.size() && name.substr(name.size() - extension.size()) == extension) {
        outputs[x][name.substr(0, name.size() - extension.size())].emplace_back(last_slash, ends[e]);
      }
    }
  }

  // Readings in the order of the recording's end, then extension, then the output's end; the
  // first whose recording exists wins, else the first of all. Every reading of one blank has
  // the same recording, so the file system is asked once a blank.
  std::optional<std::pair<size_t, size_t>> first;  // (blank, output end)
  for (size_t e = 0; e + 1 < ends.size(); ++e) {
    const size_t blank = ends[e];
    const std::string_view input = text.substr(0, blank);
    const std::string_view base = BaseName(input);
    if (base.empty()) continue;
    std::optional<size_t> output_end;
    for (size_t x = 0; x < std::size(kExtensions) && !output_end; ++x) {
      // Only a bitmap's output has no extension; without this a blank in a recording's name
      // would let "/r/pass" + " 1.wav ..." read as a bitmap "/r/pass".
      if (kExtensions[x].empty() && !IsBitmapName(input)) continue;
      const auto found = outputs[x].find(base);
      if (found == outputs[x].end()) continue;
      // The output starts after the blank, so its '/' does too.
      const TPlaces& places = found->second;
      const auto at =
          std::upper_bound(places.begin(), places.end(), blank,
                           [](size_t b, const std::pair<size_t, size_t>& p) { return b < p.first; });
      if (at != places.end()) output_end = at->second;
    }
    if (!output_end) continue;
    if (!first) first.emplace(blank, *output_end);
    if (IsRegularFile(input)) {
      first.emplace(blank, *output_end);
      break;
    }
  }
  if (!first) {
    throw core::TUsageError(
        "cannot tell the recording from the output image in \"" + std::string(text) +
        "\": the output must be a folder, \"/\" and the recording's name without its extension, "
        "with \".png\", \".jpg\" or nothing");
  }
  const auto [blank, end] = *first;
  const std::string_view rest = text.substr(end);
  return TJob{std::string(text.substr(0, blank)), std::string(text.substr(blank + 1, end - blank - 1)),
              SplitTokens(rest)};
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
    } else if (token.rfind("P:", 0) == 0) {
      std::vector<std::string> unknown;
      settings.Products |= ParseProductList(std::string_view(token).substr(2), unknown);
      for (const std::string& name : unknown) {
        warnings.push_back("ignoring the product \"" + name + "\" of \"" + token + "\", which is not known");
      }
    } else if (token == "O") {
      settings.Overwrite = true;
    } else if (token == "R1" || token == "R0") {
      settings.NoiseReduction = token == "R1";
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
