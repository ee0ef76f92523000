#include "recording/Satellites.hpp"

#include <cctype>

namespace pellmark::recording {

namespace {

constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

bool StartsWithUpper(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(text[i]) != Upper(prefix[i])) return false;
  }
  return true;
}

// "METEOR-M2 3", "Meteor-M N2-3", "METEOR-M2-3" and "meteor m2 3" all give "METEOR-M2 3"; ""
// for a name not of that form.
std::string MeteorKey(std::string_view name) {
  std::string compact;
  for (const char c : name) {
    if (c == ' ' || c == '-' || c == '_') continue;
    if (!std::isalnum(static_cast<unsigned char>(c))) return "";
    compact += Upper(c);
  }
  for (const std::string_view series : {"METEORMN2", "METEORM2"}) {
    if (compact.size() > series.size() && compact.compare(0, series.size(), series) == 0) {
      const std::string number = compact.substr(series.size());
      if (number.find_first_not_of("0123456789") != std::string::npos) return "";
      return "METEOR-M2 " + number;
    }
  }
  return "";
}

// "NOAA 19", "noaa-19", "NOAA19" and "N19" all give "NOAA 19"; "" for a name not of that form
// (letters after the number, other signs, another series).
std::string Key(std::string_view name) {
  if (std::string meteor = MeteorKey(name); !meteor.empty()) return meteor;
  std::string letters, digits;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) {
      digits += c;
    } else if (std::isalpha(u)) {
      if (!digits.empty()) return "";
      letters += Upper(c);
    } else if (c != ' ' && c != '-' && c != '_') {
      return "";
    }
  }
  if (letters == "N") letters = "NOAA";
  if (letters != "NOAA" || digits.empty()) return "";
  return letters + " " + digits;
}

}  // namespace

TSatelliteClass ClassOfSatellite(std::string_view satellite) {
  TSatelliteClass found = scUnknown;
  for (const TClassFacts& facts : kClasses) {
    if (StartsWithUpper(satellite, facts.Name)) found = facts.Code;
  }
  return found;
}

bool IsWeatherSatellite(std::string_view satellite) {
  for (const TClassFacts& facts : kClasses) {
    if (facts.NamesSatellites && StartsWithUpper(satellite, facts.Name)) return true;
  }
  return false;
}

TPassFilter::TPassFilter(std::string_view class_name) : class_(UpperCase(class_name)) {
  for (const TClassFacts& facts : kClasses) {
    if (!facts.AlsoTakes.empty() && StartsWithUpper(class_name, facts.Name))
      also_ = UpperCase(facts.AlsoTakes);
  }
}

bool TPassFilter::Takes(std::string_view satellite) const {
  return StartsWithUpper(satellite, class_) || (!also_.empty() && StartsWithUpper(satellite, also_));
}

std::string DefaultParameterText() {
  std::string text;
  for (const TClassFacts& facts : kClasses) {
    if (!facts.HasDefaultParameters) continue;
    for (const std::string_view entry : {facts.Southbound, facts.Northbound}) {
      if (!text.empty()) text += ", ";
      text += '"';
      text += entry;
      text += '"';
    }
  }
  return text;
}

const TSatelliteFacts* FindSatellite(std::string_view name) {
  const std::string key = Key(name);
  if (key.empty()) return nullptr;
  for (const TSatelliteFacts& facts : kSatellites) {
    if (facts.Name == key) return &facts;
  }
  return nullptr;
}

std::string_view ModelSuffix(std::string_view pass_satellite) {
  std::string_view suffix;
  for (const TSatelliteFacts& facts : kSatellites) {
    if (!facts.ModelSuffix.empty() && pass_satellite.find(facts.Name) != std::string_view::npos)
      suffix = facts.ModelSuffix;
  }
  return suffix;
}

}  // namespace pellmark::recording
