// pellmark-synth: writes a synthetic weather-satellite recording as a WAV file.
// Exit status (core/ExitStatus.hpp): 0 written, 1 the picture or the output could not be read or written, 2
// bad options (with a message on stderr).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "core/CommandLine.hpp"
#include "core/ExitStatus.hpp"
#include "lrpt/ChannelAssembler.hpp"
#include "lrpt/LrptMode.hpp"
#include "lrpt/ScanTime.hpp"
#include "maps/MapData.hpp"
#include "maps/OrbitPosition.hpp"
#include "orbit/ElementHistory.hpp"
#include "synth/Earth.hpp"
#include "synth/LrptSynth.hpp"
#include "synth/Synth.hpp"

namespace {

using pellmark::synth::TSynthClass;
using pellmark::synth::TSynthOptions;

constexpr const char* kProgram = "pellmark-synth";

using pellmark::core::TUsageError;

void PrintHelp() {
  std::printf(
      "Usage: %s --class CLASS (--time MMDDhhmm [--out DIR] | --output FILE) [options]\n"
      "Writes a synthetic weather-satellite recording as a WAV file, the same for the same\n"
      "options and seed.\n"
      "\n"
      "  --class CLASS       meteor, resurs, noaa, okean, sich, okean-o, meteosat, wefax,\n"
      "                      noise (models below) or lrpt (Meteor-M's digital downlink as I/Q,\n"
      "                      its options at the end)\n"
      "  --duration SECONDS  length of the recording (default 60; at most 3600). The batch run\n"
      "                      skips WAV files under 1323000 bytes: 60 s of 16-bit mono at 11025 Hz\n"
      "  --rate HZ           sample rate, 8000 to 192000 (default 11025, the analyser's rate)\n"
      "  --channels N        1 or 2 (default 1); both channels carry the same signal\n"
      "  --bits N            8 or 16 (default 16)\n"
      "  --snr DB|none       white Gaussian noise over the whole band: mean signal power over\n"
      "                      noise power, -30 to 100 dB (default 30); none adds no noise\n"
      "  --seed N            seed of the scene and the noise (default 1)\n"
      "  --time MMDDhhmm     the recording's time: writes MMDDhhmm.wav in the --out folder\n"
      "  --out DIR           folder for the --time name (default the current folder; created\n"
      "                      when missing)\n"
      "  --output FILE       the file to write instead of a --time name\n"
      "  --picture FILE.png  picture to carry as the image content, scaled to the width of the\n"
      "                      image field, one row per line, starting again at its top when the\n"
      "                      recording is longer (default: a built-in scene of sea, land and\n"
      "                      cloud drawn from the seed). Pictures of text or of a mostly blank\n"
      "                      page carry sharp detail that can reach the analyser's tone tests\n"
      "  --channel-b ir|same NOAA's image B from the picture: an infrared-like variant (ir,\n"
      "                      the default) or the picture itself (same)\n"
      "  --clock-ppm PPM     the transmitter's clock error, -10000 to 10000 ppm (default 0): the\n"
      "                      whole transmission runs that much faster, so the line rate drifts\n"
      "                      against the recording's samples\n"
      "  --fade SECONDS      the signal rises from nothing over this long at the start and sinks\n"
      "                      back over as long at the end, as at acquisition and loss of a pass;\n"
      "                      the noise stays (default 0)\n"
      "  --carrier-offset HZ the sub-carrier this far off 2400 Hz, -500 to 500 (default 0)\n"
      "  --dropout START,SECONDS\n"
      "                      the signal lost for SECONDS from START; the noise stays\n"
      "The rendered Earth (NOAA and LRPT): the picture is the Earth a satellite sees on a pass,\n"
      "land bright and sea dark from the coastline data (/usr/share/gmt-gshhg), in the scan\n"
      "geometry of the picture (NOAA: 909 words over +-55.4 degrees across the track, 2 lines a\n"
      "second; LRPT: 1568 pixels over +-54.7 degrees, a row every 0.1536 s; from the start;\n"
      "LRPT's channels 1 and 2 the visible Earth, 3 the infrared):\n"
      "  --earth TLEFILE     the orbit: element sets (TLE, two- or three-line), the set nearest\n"
      "                      the start used\n"
      "  --earth-satellite NAME\n"
      "                      the satellite in TLEFILE (default: its only one)\n"
      "  --start TIME        the first line's time, YYYY-MM-DDThh:mm:ss in UTC\n"
      "  --cloud             cloud over it, drawn from --seed and fixed on the ground\n"
      "  --cloud-cover PERCENT\n"
      "                      that share of the pass under the same cloud, 0 to 100 (with --cloud)\n"
      "NOAA's telemetry and infrared image, written through the inverse of the decoder's\n"
      "calibration (the thermometer wedges from their temperatures, the back scan from the\n"
      "blackbody's, image B from each scene temperature; an APT word carries the count / 4):\n"
      "  --satellite NAME    whose published coefficients: NOAA15, NOAA17, NOAA18, NOAA19\n"
      "                      (default NOAA19)\n"
      "  --ir-channel 3b|4|5 the infrared channel image B carries (default 4)\n"
      "  --thermometers T1,T2,T3,T4\n"
      "                      the four blackbody thermometers in kelvin (default\n"
      "                      288.10,288.25,288.05,288.20)\n"
      "  --blackbody K       the blackbody's temperature (default the thermometers' mean)\n"
      "  --scene-range WARM,COLD\n"
      "                      scene temperatures in kelvin of infrared values 0 and 1\n"
      "                      (default 315,190); with --channel-b same image B is the picture\n"
      "Meteor-M LRPT (--class lrpt): the picture's MSU-MR channels (a grey picture on 1, 2\n"
      "and 3 alike, a colour one red on 1, green on 2, blue on 3; without --picture the built-in\n"
      "scene for --duration) block-compressed, in packets with their time stamps, framed,\n"
      "Reed-Solomon coded, randomised, convolutionally coded, modulated with root-raised-cosine\n"
      "pulses, and written as an I/Q WAV (I left, Q right) at --rate (100000 to 300000, default\n"
      "150000). The picture is scaled to 1568 pixels across and sent once; the fill the\n"
      "downlink sends keeps a scan of 8 rows to its 1.229 s unless --back-to-back:\n"
      "  --mode MODE         qpsk72, oqpsk72 (default) or oqpsk80 (80 ksymbol/s, interleaved)\n"
      "  --esn0 DB|none      noise at this symbol energy over noise density, -10 to 100 dB\n"
      "                      (default 10)\n"
      "  --carrier-offset HZ the carrier this far off the tuned frequency, -20000 to 20000\n"
      "  --doppler HZ/S      the offset's change per second, as a pass's Doppler sweeps it\n"
      "                      (-1000 to 1000, default 0)\n"
      "  --bits 16|32        16-bit PCM (default) or 32-bit float\n"
      "  --quality Q         the block compression's quality factor, 1 to 100 (default 80)\n"
      "  --lead-in UNITS     fill units ahead of the first scan (default 8)\n"
      "  --back-to-back      scans one after the other with no fill between\n"
      "  --start TIME        the first scan's time stamp, YYYY-MM-DDThh:mm:ss in UTC (default\n"
      "                      the --time name's hour and minute, else 12:00)\n"
      "  --seed N            seed of the noise and the built-in scene\n"
      "  --help, --version\n"
      "\n"
      "Every class but noise is a 2400 Hz sub-carrier whose amplitude carries the video, as a\n"
      "receiver's audio output does. The models:\n",
      kProgram);
  for (const TSynthClass c : pellmark::synth::kSynthClasses) {
    const std::string_view key = pellmark::synth::SynthClassKey(c);
    const std::string_view model = pellmark::synth::SynthClassModel(c);
    std::printf("  %.*s\n%.*s", static_cast<int>(key.size()), key.data(), static_cast<int>(model.size()),
                model.data());
  }
  std::printf("\n%s", pellmark::exitstatus::kHelpText);
}

template <typename T>
T ParseNumber(std::string_view option, std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) {
    throw TUsageError(std::string(option) + ": not a number: '" + std::string(text) + "'");
  }
  return value;
}

// Exactly `count` numbers separated by commas, each a temperature from 1 to 1000 K.
std::vector<double> ParseList(std::string_view option, std::string_view text, size_t count) {
  std::vector<double> values;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const double v = ParseNumber<double>(option, text.substr(start, comma - start));
    if (!(v >= 1 && v <= 1000)) throw TUsageError(std::string(option) + ": temperatures are 1 to 1000 K");
    values.push_back(v);
    start = comma + 1;
  }
  if (values.size() != count) {
    throw TUsageError(std::string(option) + ": needs " + std::to_string(count) +
                      " numbers separated by commas");
  }
  return values;
}

// MMDDhhmm: month 01-12, day 01-31, hour 00-23, minute 00-59.
std::string ParseTime(std::string_view text) {
  const auto bad = [&] {
    return TUsageError("--time: expected MMDDhhmm (e.g. 06151233), not '" + std::string(text) + "'");
  };
  if (text.size() != 8) throw bad();
  for (const char ch : text) {
    if (ch < '0' || ch > '9') throw bad();
  }
  const auto field = [&](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
  if (field(0) < 1 || field(0) > 12 || field(2) < 1 || field(2) > 31 || field(4) > 23 || field(6) > 59) {
    throw bad();
  }
  return std::string(text);
}

struct TCommand {
  TSynthOptions Options;
  bool Lrpt = false;
  pellmark::synth::TLrptSynthOptions LrptOptions;
  std::optional<int> Rate;
  bool LrptOnlyGiven = false, SnrGiven = false, ChannelsGiven = false, BackToBack = false;
  std::optional<std::string> Time, OutDir, Output, Picture, Earth, EarthSatellite, Start;
  std::optional<double> CloudCover;
  bool ClassGiven = false, Cloud = false;
};

// The options read into `cmd`, each checked as it is read.
void AddOptions(pellmark::core::TCommandLine& line, TCommand& cmd) {
  TSynthOptions& o = cmd.Options;
  const auto number = [&line](std::initializer_list<std::string_view> names, auto& target) {
    const std::string name(*names.begin());
    line.Option(names, [&target, name](const std::string& v) {
      target = ParseNumber<std::remove_reference_t<decltype(target)>>(name, v);
    });
  };
  line.Option({"--class"}, [&cmd](const std::string& v) {
    cmd.ClassGiven = true;
    cmd.Lrpt = v == "lrpt" || v == "LRPT";
    if (cmd.Lrpt) return;
    const auto c = pellmark::synth::ParseSynthClass(v);
    if (!c) {
      throw TUsageError("--class: unknown class '" + v +
                        "' (meteor, resurs, noaa, okean, sich, okean-o, meteosat, wefax, noise, lrpt)");
    }
    cmd.Options.Class = *c;
  });
  number({"--duration"}, o.Duration);
  line.Option({"--rate"}, [&cmd](const std::string& v) {
    cmd.Rate = ParseNumber<int>("--rate", v);
    cmd.Options.SampleRate = *cmd.Rate;
  });
  line.Option({"--channels"}, [&cmd](const std::string& v) {
    cmd.Options.Channels = ParseNumber<int>("--channels", v);
    cmd.ChannelsGiven = true;
  });
  number({"--bits"}, o.Bits);
  line.Option({"--snr"}, [&cmd, &o](const std::string& v) {
    cmd.SnrGiven = true;
    if (v == "none") {
      o.SnrDb.reset();
    } else {
      o.SnrDb = ParseNumber<double>("--snr", v);
    }
  });
  number({"--seed"}, o.Seed);
  number({"--clock-ppm"}, o.ClockPpm);
  line.Option({"--time"}, [&cmd](const std::string& v) { cmd.Time = ParseTime(v); })
      .Option({"--out"}, cmd.OutDir)
      .Option({"--output"}, cmd.Output)
      .Option({"--picture"}, cmd.Picture)
      .Option({"--earth"}, cmd.Earth)
      .Option({"--earth-satellite"}, cmd.EarthSatellite)
      .Option({"--start"},
              [&cmd](const std::string& v) {
                cmd.Start = v;
                if (!pellmark::orbit::TUtcTime::Parse(v))
                  throw TUsageError("--start: expected YYYY-MM-DDThh:mm:ss, not '" + v + "'");
              })
      .Flag({"--cloud"}, cmd.Cloud)
      .Option({"--cloud-cover"}, [&cmd](const std::string& v) {
        const auto percent = ParseNumber<double>("--cloud-cover", v);
        if (!(percent >= 0 && percent <= 100)) throw TUsageError("--cloud-cover: 0 to 100, not '" + v + "'");
        cmd.CloudCover = percent / 100;
      });
  number({"--fade"}, o.FadeSeconds);
  number({"--carrier-offset"}, o.CarrierOffsetHz);
  line.Option({"--dropout"}, [&o](const std::string& v) {
    const size_t comma = v.find(',');
    if (comma == std::string::npos) throw TUsageError("--dropout: expected START,SECONDS, not '" + v + "'");
    o.DropoutStart = ParseNumber<double>("--dropout", v.substr(0, comma));
    o.DropoutSeconds = ParseNumber<double>("--dropout", v.substr(comma + 1));
  });
  line.Option({"--satellite"}, [&o](const std::string& v) { o.Thermal.Satellite = v; })
      .Option({"--ir-channel"},
              [&o](const std::string& v) {
                using pellmark::decoder::TAvhrrChannel;
                if (v == "3b" || v == "3B") {
                  o.Thermal.Channel = TAvhrrChannel::Ch3B;
                } else if (v == "4") {
                  o.Thermal.Channel = TAvhrrChannel::Ch4;
                } else if (v == "5") {
                  o.Thermal.Channel = TAvhrrChannel::Ch5;
                } else {
                  throw TUsageError("--ir-channel: expected 3b, 4 or 5, not '" + v + "'");
                }
              })
      .Option({"--thermometers"},
              [&o](const std::string& v) {
                const std::vector<double> t = ParseList("--thermometers", v, 4);
                std::copy(t.begin(), t.end(), o.Thermal.Thermometers.begin());
              })
      .Option({"--scene-range"},
              [&o](const std::string& v) {
                const std::vector<double> t = ParseList("--scene-range", v, 2);
                o.Thermal.WarmKelvin = t[0];
                o.Thermal.ColdKelvin = t[1];
              })
      .Option({"--channel-b"}, [&o](const std::string& v) {
        if (v == "ir") {
          o.ChannelB = pellmark::synth::TChannelB::InfraRed;
        } else if (v == "same") {
          o.ChannelB = pellmark::synth::TChannelB::Same;
        } else {
          throw TUsageError("--channel-b: expected ir or same, not '" + v + "'");
        }
      });
  number({"--blackbody"}, o.Thermal.BlackbodyKelvin);

  pellmark::lrpt::TTransmitterConfig& link = cmd.LrptOptions.Link;
  const auto lrpt_number = [&line, &cmd](std::string_view name, auto& target, double low, double high) {
    const std::string option(name);
    line.Option({name}, [&cmd, &target, option, low, high](const std::string& v) {
      const double value = ParseNumber<double>(option, v);
      if (!(value >= low && value <= high))
        throw TUsageError(option + ": " + std::to_string(static_cast<long long>(low)) + " to " +
                          std::to_string(static_cast<long long>(high)) + ", not '" + v + "'");
      target = static_cast<std::remove_reference_t<decltype(target)>>(value);
      cmd.LrptOnlyGiven = true;
    });
  };
  line.Option({"--mode"}, [&cmd, &link](const std::string& v) {
    const auto mode = pellmark::lrpt::ParseLrptMode(v);
    if (!mode) throw TUsageError("--mode: expected qpsk72, oqpsk72 or oqpsk80, not '" + v + "'");
    link.mode = *mode;
    cmd.LrptOnlyGiven = true;
  });
  line.Option({"--esn0"}, [&cmd, &link](const std::string& v) {
    cmd.LrptOnlyGiven = true;
    if (v == "none") {
      link.esn0_db.reset();
      return;
    }
    const double db = ParseNumber<double>("--esn0", v);
    if (!(db >= -10 && db <= 100)) throw TUsageError("--esn0: -10 to 100 dB, not '" + v + "'");
    link.esn0_db = db;
  });
  lrpt_number("--doppler", link.doppler_rate_hz_per_s, -1000, 1000);
  lrpt_number("--quality", link.quality, 1, 100);
  lrpt_number("--lead-in", link.lead_in_units, 0, 1000);
  line.Flag({"--back-to-back"}, cmd.BackToBack);
}

// Throws TUsageError for options that do not go together.
void CheckCommand(const TCommand& cmd) {
  if (!cmd.ClassGiven) throw TUsageError("--class is required");
  if (cmd.Time && cmd.Output) throw TUsageError("--time and --output exclude each other");
  if (!cmd.Time && !cmd.Output) throw TUsageError("give --time MMDDhhmm or --output FILE");
  if (cmd.OutDir && !cmd.Time) throw TUsageError("--out goes with --time");
  if (cmd.Earth && cmd.Picture) throw TUsageError("--earth and --picture exclude each other");
  if (cmd.Earth && !cmd.Lrpt && cmd.Options.Class != TSynthClass::NOAA)
    throw TUsageError("--earth goes with --class noaa or lrpt");
  if ((!cmd.Lrpt || cmd.Earth) && cmd.Earth.has_value() != cmd.Start.has_value())
    throw TUsageError("--earth and --start go together");
  if ((cmd.EarthSatellite || cmd.Cloud) && !cmd.Earth)
    throw TUsageError("--earth-satellite and --cloud go with --earth");
  if (cmd.CloudCover && !cmd.Cloud) throw TUsageError("--cloud-cover goes with --cloud");
  if (!cmd.Lrpt && (cmd.LrptOnlyGiven || cmd.BackToBack))
    throw TUsageError(
        "--mode, --esn0, --doppler, --quality, --lead-in and --back-to-back go with --class lrpt");
  if (cmd.Lrpt && (cmd.SnrGiven || cmd.ChannelsGiven))
    throw TUsageError(
        "--class lrpt writes two-channel I/Q and takes --esn0 for its noise, not --snr or --channels");
}

// The LRPT options from the command: the rate, bits, offset, seed and start the other classes
// read too, checked against LRPT's own ranges.
void CompleteLrpt(TCommand& cmd) {
  pellmark::synth::TLrptSynthOptions& l = cmd.LrptOptions;
  const TSynthOptions& o = cmd.Options;
  l.Link.sample_rate = cmd.Rate.value_or(150000);
  if (!(l.Link.sample_rate >= 100000 && l.Link.sample_rate <= 300000))
    throw TUsageError("--rate: an I/Q recording is 100000 to 300000 Hz");
  if (o.Bits != 16 && o.Bits != 32) throw TUsageError("--bits: 16 or 32 (float) for I/Q");
  l.Bits = o.Bits;
  if (!(std::fabs(o.CarrierOffsetHz) <= 20000))
    throw TUsageError("--carrier-offset: -20000 to 20000 Hz for LRPT");
  l.Link.frequency_offset_hz = o.CarrierOffsetHz;
  l.Link.seed = static_cast<uint32_t>(o.Seed);
  l.SceneSeed = o.Seed;
  if (!(std::isfinite(o.Duration) && o.Duration > 0 && o.Duration <= 3600))
    throw TUsageError("--duration: above 0 and at most 3600 seconds");
  l.Duration = o.Duration;
  l.Link.paced = !cmd.BackToBack;
  // The first scan's stamp by the satellite's clock: at the start given, else at the minute
  // the name says (noon without either).
  double utc = 12 * 3600;
  if (cmd.Start) {
    utc = pellmark::orbit::TUtcTime::Parse(*cmd.Start)->UnixSeconds();
  } else if (cmd.Time) {
    utc = (std::stoi(cmd.Time->substr(4, 2)) * 60 + std::stoi(cmd.Time->substr(6, 2))) * 60.0;
  }
  l.Link.first_milliseconds = pellmark::lrpt::StampMilliseconds(utc);
}

// The Earth under the pass the options name; throws std::runtime_error naming what is missing.
pellmark::synth::TEarthPictures RenderEarthFor(const TCommand& cmd) {
  pellmark::orbit::TElementHistory history;
  if (!history.ReadFile(*cmd.Earth) || !history.Problems().empty())
    throw std::runtime_error(history.Problems().empty() ? "cannot read " + *cmd.Earth
                                                        : history.Problems().front().Text());
  const pellmark::orbit::TSatelliteHistory* satellite = nullptr;
  if (cmd.EarthSatellite) {
    satellite = history.Find(*cmd.EarthSatellite);
  } else if (history.Satellites().size() == 1) {
    satellite = &history.Satellites().front();
  }
  if (satellite == nullptr)
    throw std::runtime_error(cmd.EarthSatellite
                                 ? "no element set for " + *cmd.EarthSatellite + " in " + *cmd.Earth
                                 : *cmd.Earth + " holds several satellites: name one with --earth-satellite");
  const pellmark::orbit::TUtcTime start = *pellmark::orbit::TUtcTime::Parse(*cmd.Start);
  const pellmark::maps::TMapData data =
      pellmark::maps::LoadMapData(pellmark::maps::kDefaultDataFolder, std::nullopt);
  // An LRPT pass's rows come in scans of 8, the first scanned at the start.
  const int lines = cmd.Lrpt
                        ? static_cast<int>(std::ceil(cmd.Options.Duration / pellmark::lrpt::kSecondsPerRow /
                                                     pellmark::lrpt::kRowsPerLine)) *
                              pellmark::lrpt::kRowsPerLine
                        : static_cast<int>(std::ceil(cmd.Options.Duration * 2)) + 4;
  return pellmark::synth::RenderEarth(
      *data.Land, pellmark::maps::OrbitPosition(satellite->Nearest(start)), start.UnixSeconds(), lines,
      cmd.Cloud ? std::optional<uint64_t>(cmd.Options.Seed) : std::nullopt, cmd.CloudCover,
      cmd.Lrpt ? pellmark::maps::kMsuMrLrpt : pellmark::maps::kAvhrrApt);
}

// The path the command names: --output, or MMDDhhmm.wav in the --out folder (made when missing).
std::filesystem::path OutputPath(const TCommand& cmd) {
  if (cmd.Output) return *cmd.Output;
  const std::filesystem::path dir = cmd.OutDir.value_or(".");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot create folder " + dir.string() + ": " + ec.message());
  return dir / (*cmd.Time + ".wav");
}

int WriteLrpt(TCommand& cmd) {
  std::optional<std::vector<pellmark::synth::TPicture>> picture;
  if (cmd.Picture) {
    picture = pellmark::synth::LoadPictureColours(*cmd.Picture);
    cmd.LrptOptions.Picture = &*picture;
  } else if (cmd.Earth) {
    // The visible Earth as channels 1 and 2, the infrared as 3: the day's 1-2-3 composite
    // shows land grey, sea dark blue and cloud white.
    pellmark::synth::TEarthPictures earth = RenderEarthFor(cmd);
    picture.emplace();
    picture->push_back(earth.Visible);
    picture->push_back(earth.Visible);
    picture->push_back(std::move(earth.Infrared));
    cmd.LrptOptions.Picture = &*picture;
  }
  const std::filesystem::path path = OutputPath(cmd);
  const pellmark::synth::TLrptWritten written = pellmark::synth::WriteLrptRecording(cmd.LrptOptions, path);
  const auto& link = cmd.LrptOptions.Link;
  std::printf("%s: wrote %s (lrpt %s, %d lines of 8 rows in %llu units, %.1f s, %g Hz, I/Q %d-bit%s)\n",
              kProgram, path.string().c_str(), pellmark::lrpt::LrptModeName(link.mode), written.Lines,
              static_cast<unsigned long long>(written.Units), written.Frames / link.sample_rate,
              link.sample_rate, cmd.LrptOptions.Bits, cmd.LrptOptions.Bits == 32 ? " float" : "");
  if (written.Clipped > 0)
    std::printf("%s: %lld samples clipped at full scale\n", kProgram,
                static_cast<long long>(written.Clipped));
  return pellmark::exitstatus::kOk;
}

}  // namespace

int main(int argc, char** argv) {
  TCommand cmd;
  // The receiver's loops pull in over fill, as at the start of a pass, not over the picture.
  cmd.LrptOptions.Link.lead_in_units = 8;
  pellmark::core::TCommandLine line(kProgram);
  AddOptions(line, cmd);
  if (const std::optional<int> status = line.Answer(
          argc, argv, std::cout, std::cerr, [](std::ostream&) { PrintHelp(); },
          std::string(kProgram) + " " + PELLMARK_VERSION,
          [&] {
            CheckCommand(cmd);
            if (cmd.Lrpt) {
              CompleteLrpt(cmd);
              return;
            }
            // The options' ranges are the synthesiser's own rules: a value outside them is a
            // mistake on the command line.
            try {
              pellmark::synth::ValidateOptions(cmd.Options);
            } catch (const TUsageError&) {
              throw;
            } catch (const std::exception& e) {
              throw TUsageError(e.what());
            }
          }))
    return *status;

  try {
    if (cmd.Lrpt) return WriteLrpt(cmd);
    std::optional<pellmark::synth::TPicture> picture;
    if (cmd.Picture) {
      picture = pellmark::synth::LoadPicture(*cmd.Picture);
      cmd.Options.Picture = &*picture;
    }
    std::optional<pellmark::synth::TEarthPictures> earth;
    if (cmd.Earth) {
      earth = RenderEarthFor(cmd);
      cmd.Options.Picture = &earth->Visible;
      cmd.Options.PictureB = &earth->Infrared;
    }
    const pellmark::synth::TRecording recording = pellmark::synth::Synthesise(cmd.Options);
    const std::filesystem::path path = OutputPath(cmd);
    pellmark::synth::WriteWave(path, recording);
    std::printf("%s: wrote %s (%s, %g s, %d Hz, %d channel%s, %d bits)\n", kProgram, path.string().c_str(),
                std::string(pellmark::synth::SynthClassKey(cmd.Options.Class)).c_str(), cmd.Options.Duration,
                recording.SampleRate, recording.Channels, recording.Channels == 1 ? "" : "s", recording.Bits);
    return pellmark::exitstatus::kOk;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    return pellmark::exitstatus::kError;
  }
}
