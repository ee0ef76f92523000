#pragma once
// The kinds of recording the synthesiser makes: every satellite class the analyser names, and
// white noise alone.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pellmark::synth {

enum class TSynthClass : uint8_t { Meteor, Resurs, NOAA, Okean, Sich, OkeanO, Meteosat, WEFAX, Noise };

inline constexpr std::array<TSynthClass, 9> kSynthClasses = {
    TSynthClass::Meteor, TSynthClass::Resurs,   TSynthClass::NOAA,  TSynthClass::Okean, TSynthClass::Sich,
    TSynthClass::OkeanO, TSynthClass::Meteosat, TSynthClass::WEFAX, TSynthClass::Noise};

// The command-line key: "meteor", "resurs", "noaa", "okean", "sich", "okean-o", "meteosat",
// "wefax", "noise".
std::string_view SynthClassKey(TSynthClass c);
// Case-insensitive; nullopt for an unknown key.
std::optional<TSynthClass> ParseSynthClass(std::string_view key);
// What the model of a class is and how the analyser should take it, in a few lines of plain
// text, each line indented by four spaces and ending in a newline (the tool's --help).
std::string_view SynthClassModel(TSynthClass c);

}  // namespace pellmark::synth
