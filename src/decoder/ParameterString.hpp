#pragma once
// The decoder's command line. Pellmark starts us with one argument, "recording output
// parameters…", joined by single blanks and never quoted, so both paths may hold blanks. What
// keeps them apart is how Pellmark names the output: the destination folder, "/", the
// recording's file name without its extension, then ".png" (NOAA), ".jpg" (the other
// classes) or nothing (a bitmap), followed by a blank or the end of the string.
//
// Parameter tokens (case-sensitive, any order; a later token replaces an earlier one):
//   S, N        southbound (the default) or northbound pass: N turns the picture by 180°
//   F<rate>     the recording's true sample rate in Hz, e.g. F11022 (1000 .. 400000)
//   G<gamma>    display gamma, output = input^(1/gamma), e.g. G1.5 (0.2 .. 5)
//   C<n>        contrast: C0 keeps the raw modulation scale, C1 (the default) stretches it
//               from the telemetry wedges or, without them, from robust percentiles
//   L<lpm>      lines a minute of a non-NOAA recording (30 .. 480); otherwise measured
//   M:<model>   the satellite model, e.g. M:NOAA19: picks the calibration set
//   P:<list>    products beside the image, e.g. P:thermal,colour (see ProductList.hpp)
//   R1, R0      noise reduction of the picture fields on (the default) or off
//   O           decode again: the image, products and maps of an earlier decode of this
//               recording are replaced (each atomically), as --overwrite does
// Anything else is ignored with a warning.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.hpp"

namespace pellmark::decoder {

struct TJob {
  std::string Input;
  std::string Output;
  std::vector<std::string> Parameters;
  // Never replace a file of the image's name: when one is there (or appears meanwhile) the
  // decode fails and the file stays as it was. The archive front end sets it.
  bool KeepExisting = false;
  // With KeepExisting, for a NOAA picture that is there: it stays as it is (not written again)
  // and the decode makes only the products and map files missing beside it.
  bool CompleteExisting = false;
  // The satellite of the pass the recording was matched to ("NOAA 18"): it picks the
  // calibration set when the parameters name no model. Pellmark's parameter string names only
  // the satellites whose suffix third-party decoders know, so the caller that knows the pass
  // says it here.
  std::string PassSatellite{};  // braces: aggregate initialisers may leave it out
  // A raw I/Q recording's sample format ("s8", "u8", "s16", "f32") and rate, which such a file
  // does not say (a WAV's header says both). Either one given makes the input I/Q.
  std::string IqFormat{};
  std::optional<double> IqSampleRate{};
};

// Longer than any real one-string form: two paths of PATH_MAX and the parameters.
inline constexpr size_t kMaxParameterString = 3 * 4096;

// Splits Pellmark's one-string form. An output without extension is only read for a
// recording ending in ".bmp". Among several readings the first whose recording exists wins,
// else the first found (shortest recording path). Throws core::TUsageError when no reading has an
// output named after the recording, or when text is longer than kMaxParameterString. Its
// cost grows with the length of text, not with the number of ways to cut it.
TJob SplitParameterString(std::string_view text);

struct TDecodeSettings {
  bool Northbound = false;
  std::optional<double> TrueRate;
  double Gamma = 1.0;
  int Contrast = 1;
  std::optional<double> LinesPerMinute;
  std::string Model;
  uint32_t Products = 0;  // TProduct bits
  bool NoiseReduction = true;
  bool Overwrite = false;  // O: RunJob then replaces files of the job's names
};

// Reads the tokens; each one not understood, or out of its range, adds a line to warnings.
TDecodeSettings ParseParameters(const std::vector<std::string>& tokens, std::vector<std::string>& warnings);

// The tokens of a parameter string, split at runs of blanks.
std::vector<std::string> SplitTokens(std::string_view text);

}  // namespace pellmark::decoder
