#pragma once
// The kinds of recording the synthesiser makes: every satellite class the analyser names, and
// white noise alone. Each kind is the class code the analyser should name for it; noise,
// which it should not recognise, is scUnknown.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "recording/Satellites.hpp"

namespace pellmark::synth {

enum class TSynthClass : uint8_t {
  Noise = recording::scUnknown,
  Meteor = recording::scMeteor,
  Resurs = recording::scResurs,
  NOAA = recording::scNOAA,
  Okean = recording::scOkean,
  Sich = recording::scSich,
  OkeanO = recording::scOkeanO,
  Meteosat = recording::scMeteosat,
  WEFAX = recording::scWEFAX,
};

// The class the analyser names for a recording of the kind, when it is told to take double
// speed recordings without a tone as fax (else Sich for WEFAX).
constexpr recording::TSatelliteClass ClassOf(TSynthClass c) {
  return static_cast<recording::TSatelliteClass>(c);
}

inline constexpr std::array<TSynthClass, 9> kSynthClasses = {
    TSynthClass::Meteor, TSynthClass::Resurs,   TSynthClass::NOAA,  TSynthClass::Okean, TSynthClass::Sich,
    TSynthClass::OkeanO, TSynthClass::Meteosat, TSynthClass::WEFAX, TSynthClass::Noise};

// The command-line key: the class's name in lower case ("meteor", "okean-o", ...), or "noise".
std::string_view SynthClassKey(TSynthClass c);
// Case-insensitive; nullopt for an unknown key.
std::optional<TSynthClass> ParseSynthClass(std::string_view key);
// What the model of a class is and how the analyser should take it, in a few lines of plain
// text, each line indented by four spaces and ending in a newline (the tool's --help).
std::string_view SynthClassModel(TSynthClass c);

}  // namespace pellmark::synth
