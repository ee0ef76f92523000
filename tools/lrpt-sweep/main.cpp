// pellmark-lrpt-sweep: how weak an LRPT signal the receiving road still makes pictures of.
//
// For each Es/N0 from --from down to --to, the built-in scene is sent through the whole
// downlink (the synthesiser's transmitter) with the carrier's offset and Doppler slope, with
// several noise seeds, and decoded by the library's receiving road. Printed per Es/N0: the
// share of lines decoded whole, and the frames that passed Reed-Solomon clean, corrected, or
// failed; then the lowest Es/N0 down to which 95 % of the lines decode at every step, and its
// margin to the goal a soft-decision Viterbi with Reed-Solomon sets (clean decoding near
// 2-3 dB).
// Exit status: 0 done, 1 the noiseless decode itself lost lines, 2 bad options.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "LrptSweep.hpp"
#include "core/CommandLine.hpp"
#include "core/ExitStatus.hpp"
#include "lrpt/LrptMode.hpp"

namespace {

using pellmark::core::TUsageError;

constexpr const char* kProgram = "pellmark-lrpt-sweep";
constexpr double kGoalDb = 3.0;
constexpr double kDecodedShare = 0.95;

struct TSweepOptions {
  double From = 6.0;
  double To = 0.0;
  double Step = 0.5;
  int Seeds = 3;
  int Lines = 12;
  bool Each = false;
  pellmark::lrpt::TTransmitterConfig Link;
};

void PrintHelp() {
  std::printf(
      "Usage: %s [--mode MODE] [--from DB] [--to DB] [--step DB] [--seeds N] [--lines N]\n"
      "          [--offset HZ] [--doppler HZ/S] [--rate HZ]\n"
      "Sends the built-in scene through the LRPT downlink at falling Es/N0 and decodes it,\n"
      "printing per Es/N0 the share of picture lines decoded whole and the frames clean,\n"
      "corrected and failed (summed over the seeds), then the lowest Es/N0 down to which\n"
      "95 %% of the lines decode at every step and its margin to %.1f dB.\n"
      "  --mode MODE     qpsk72, oqpsk72 (default) or oqpsk80\n"
      "  --from DB       the first Es/N0 (default 6)\n"
      "  --to DB         the last (default 0)\n"
      "  --step DB       between them (default 0.5)\n"
      "  --seeds N       noise seeds per Es/N0 (default 3)\n"
      "  --lines N       scans of 8 rows per signal (default 12)\n"
      "  --offset HZ     the carrier's offset at the start (default 1500)\n"
      "  --doppler HZ/S  its slope (default -30, about a high pass's steepest at 137 MHz)\n"
      "  --rate HZ       the I/Q sample rate, 100000 to 300000 (default 150000)\n"
      "  --each          a line for every seed too\n"
      "  --help, --version\n\n%s",
      kProgram, kGoalDb, pellmark::exitstatus::kHelpText);
}

double ParseNumber(std::string_view option, std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw TUsageError(std::string(option) + ": not a number: '" + std::string(text) + "'");
  }
  return value;
}

void AddOptions(pellmark::core::TCommandLine& line, TSweepOptions& o) {
  const auto number = [&line](std::string_view name, auto& target) {
    line.Option({name}, [&target, name](const std::string& v) {
      target = static_cast<std::remove_reference_t<decltype(target)>>(ParseNumber(name, v));
    });
  };
  number("--from", o.From);
  number("--to", o.To);
  number("--step", o.Step);
  number("--seeds", o.Seeds);
  number("--lines", o.Lines);
  number("--offset", o.Link.frequency_offset_hz);
  number("--doppler", o.Link.doppler_rate_hz_per_s);
  number("--rate", o.Link.sample_rate);
  line.Flag({"--each"}, o.Each);
  line.Option({"--mode"}, [&o](const std::string& v) {
    const auto mode = pellmark::lrpt::ParseLrptMode(v);
    if (!mode) throw TUsageError("--mode: expected qpsk72, oqpsk72 or oqpsk80, not '" + v + "'");
    o.Link.mode = *mode;
  });
}

void Check(const TSweepOptions& o) {
  if (!(o.Step > 0) || o.To > o.From || o.From > 100 || o.To < -10)
    throw TUsageError("want --step above 0 and -10 <= --to <= --from <= 100");
  if (o.Seeds < 1 || o.Seeds > 1000) throw TUsageError("--seeds: 1 to 1000");
  if (o.Lines < 1 || o.Lines > 1000) throw TUsageError("--lines: 1 to 1000");
  if (!(o.Link.sample_rate >= 100000 && o.Link.sample_rate <= 300000))
    throw TUsageError("--rate: 100000 to 300000 Hz");
  if (!(std::abs(o.Link.frequency_offset_hz) <= 20000)) throw TUsageError("--offset: -20000 to 20000 Hz");
  if (!(std::abs(o.Link.doppler_rate_hz_per_s) <= 1000)) throw TUsageError("--doppler: -1000 to 1000 Hz/s");
}

}  // namespace

int main(int argc, char** argv) {
  TSweepOptions o;
  o.Link.frequency_offset_hz = 1500.0;
  o.Link.doppler_rate_hz_per_s = -30.0;
  // The loops' pull-in falls in fill, as it does at the start of a pass.
  o.Link.lead_in_units = 8;
  pellmark::core::TCommandLine line(kProgram);
  AddOptions(line, o);
  if (const std::optional<int> status = line.Answer(
          argc, argv, std::cout, std::cerr, [](std::ostream&) { PrintHelp(); },
          std::string(kProgram) + " " + PELLMARK_VERSION, [&] { Check(o); }))
    return *status;

  const pellmark::lrptsweep::TLrptSweep sweep(o.Link, o.Lines);
  std::printf("%s, %g Hz, offset %+g Hz, Doppler %+g Hz/s, %d lines, %d seed%s\n",
              pellmark::lrpt::LrptModeName(o.Link.mode), o.Link.sample_rate, o.Link.frequency_offset_hz,
              o.Link.doppler_rate_hz_per_s, o.Lines, o.Seeds, o.Seeds == 1 ? "" : "s");
  if (sweep.ReferenceLines() != static_cast<size_t>(o.Lines)) {
    std::fprintf(stderr, "%s: the noiseless decode gave %zu of %d lines\n", kProgram, sweep.ReferenceLines(),
                 o.Lines);
    return pellmark::exitstatus::kError;
  }
  std::printf("%8s %9s %8s %9s %7s\n", "Es/N0 dB", "lines %", "clean", "corrected", "failed");
  std::optional<double> holds;
  bool held = true;
  const int steps = static_cast<int>((o.From - o.To) / o.Step + 1e-9);
  for (int k = 0; k <= steps; ++k) {
    const double esn0 = o.From - k * o.Step;
    size_t sent = 0, decoded = 0, clean = 0, corrected = 0, failed = 0;
    for (int seed = 1; seed <= o.Seeds; ++seed) {
      const pellmark::lrptsweep::TSweepResult r = sweep.Measure(esn0, static_cast<uint32_t>(seed));
      sent += r.lines_sent;
      decoded += r.lines_decoded;
      clean += r.frames.clean;
      corrected += r.frames.corrected;
      failed += r.frames.uncorrectable;
      if (o.Each)
        std::printf("  seed %d: %zu of %zu lines, frames %zu clean, %zu corrected, %zu failed, %zu locks\n",
                    seed, r.lines_decoded, r.lines_sent, r.frames.clean, r.frames.corrected,
                    r.frames.uncorrectable, r.frames.locks);
    }
    const double share = sent > 0 ? static_cast<double>(decoded) / static_cast<double>(sent) : 0.0;
    std::printf("%8.1f %9.1f %8zu %9zu %7zu\n", esn0, 100.0 * share, clean, corrected, failed);
    std::fflush(stdout);
    held = held && share >= kDecodedShare;
    if (held) holds = esn0;
  }
  if (holds) {
    std::printf("95 %% of lines decode down to %.1f dB Es/N0: %+.1f dB of margin to the %.1f dB goal\n",
                *holds, kGoalDb - *holds, kGoalDb);
  } else {
    std::printf("95 %% of lines do not decode even at %.1f dB Es/N0: short of the %.1f dB goal\n", o.From,
                kGoalDb);
  }
  return pellmark::exitstatus::kOk;
}
