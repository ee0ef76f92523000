#include "synth/SynthClass.hpp"

#include <algorithm>
#include <cctype>

namespace pellmark::synth {
namespace {

constexpr size_t kLongestKey = 15;

struct TKey {
  std::array<char, kLongestKey> Text{};
  size_t Size = 0;
};

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The keys, by class code: the class names in lower case, noise in place of Unknown.
constexpr std::array<TKey, recording::kSatelliteClassCount> MakeKeys() {
  std::array<TKey, recording::kSatelliteClassCount> keys{};
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string_view name = i == recording::scUnknown ? "noise" : recording::kClasses[i].Name;
    if (name.size() > kLongestKey) throw "a class name longer than the key room";
    for (const char c : name) keys[i].Text[keys[i].Size++] = Lower(c);
  }
  return keys;
}

constexpr std::array<TKey, recording::kSatelliteClassCount> kKeys = MakeKeys();

// Indexed by TSynthClass.
constexpr std::array<std::string_view, recording::kSatelliteClassCount> kModels = {{
    "    White Gaussian noise alone over the whole band (--snr does not apply). The analyser\n"
    "    finds nothing: Unknown.\n",
    "    2 lines/s. Each line: a burst of fourteen 256 Hz pulses (54.7 ms), a grey staircase\n"
    "    of 8 steps of 3.9 ms falling from 7/8 of white to black right after it, then the\n"
    "    picture. The analyser finds the 256 Hz burst and the staircase at the burst: Meteor.\n",
    "    2 lines/s. As Meteor, but the staircase closes the line, 0.414 s after the burst\n"
    "    ends: burst, picture, staircase. The analyser finds the 256 Hz burst and the\n"
    "    staircase 0.412 s after it: Resurs.\n",
    "    NOAA APT: 4160 words/s, 2080-word lines (2 lines/s): sync A (seven 1040 Hz cycles),\n"
    "    space A, image A (909 words, visible), telemetry A, sync B (seven 832 Hz pulses),\n"
    "    space B, image B (909 words, infrared), telemetry B; 16 telemetry wedges of 8 lines,\n"
    "    minute markers in the space strips, 87 % modulation depth. The analyser finds no\n"
    "    double speed and the 832 Hz sync B: NOAA.\n",
    "    Okean piano key: 4 lines/s, each opening with a 1200 Hz burst of 60 cycles (50 ms),\n"
    "    5 ms of black, then the picture. The analyser finds double speed and the long\n"
    "    1200 Hz burst: Okean.\n",
    "    4 lines/s, each opening with a black sync pulse of 20 ms and a white marker of 10 ms,\n"
    "    then the picture; no tone. The analyser finds double speed and none of its tones:\n"
    "    Sich (WEFAX when it is told to take such recordings as fax).\n",
    "    Okean-O: 4 lines/s, each opening with 100 cycles of 1200 Hz (83 ms) whose phase\n"
    "    reverses every 25 cycles, 5 ms of black, then the picture. The analyser finds double\n"
    "    speed and a 1200 Hz tone that keeps its phase long enough for its Okean-O test (12\n"
    "    cycles) but not for its Okean test (50 cycles): Okean-O.\n",
    "    Meteosat WEFAX: 4 lines/s, each opening with a burst of 21 cycles of 840 Hz (25 ms),\n"
    "    5 ms of black, then the (infrared) picture. The analyser finds double speed and the\n"
    "    840 Hz burst: Meteosat.\n",
    "    Generic WEFAX at 240 lines/min (4 lines/s): each line opens with a white phasing\n"
    "    mark of 5 % of the line and a black margin of 12.5 ms, then the picture. The analyser\n"
    "    finds double speed and none of its tones: WEFAX when told to take such recordings as\n"
    "    fax, Sich otherwise.\n",
}};

}  // namespace

std::string_view SynthClassKey(TSynthClass c) {
  const TKey& key = kKeys[static_cast<size_t>(c)];
  return {key.Text.data(), key.Size};
}

std::string_view SynthClassModel(TSynthClass c) { return kModels[static_cast<size_t>(c)]; }

std::optional<TSynthClass> ParseSynthClass(std::string_view key) {
  for (const TSynthClass c : kSynthClasses) {
    const std::string_view k = SynthClassKey(c);
    if (k.size() == key.size() && std::equal(k.begin(), k.end(), key.begin(), [](char a, char b) {
          return a == std::tolower(static_cast<unsigned char>(b));
        })) {
      return c;
    }
  }
  return std::nullopt;
}

}  // namespace pellmark::synth
