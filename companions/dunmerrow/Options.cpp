#include "dunmerrow/Options.hpp"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "lrpt/IqReader.hpp"

namespace pellmark::dunmerrow {

namespace {

// A number of seconds from 0 to `most`, or the option's refusal.
double Seconds(const std::string& text, double most, const std::string& refusal) {
  const std::optional<double> seconds = core::NumberIn(text, 0, most);
  if (!seconds) throw core::TUsageError(refusal);
  return *seconds;
}

}  // namespace

const char* const kDunmerrowUsage = R"(Usage: dunmerrow [options] INPUT OUTPUT [PARAMETER...]
       dunmerrow "INPUT OUTPUT PARAMETER..."
       dunmerrow --register

Decodes a weather-satellite recording (a WAV file) into an image. The kind of decode
follows the output name and the recording:
  NAME.png   of an I/Q recording (a two-channel WAV at 100 to 300 kHz, or a raw file
             with --samplerate): Meteor-M LRPT. NAME.png is the composite (RGB of
             channels 1-2-3 by day, 2-2-1 with two visible channels, else the infrared
             channel in grey); beside it NAME-channel-N.png for each MSU-MR channel
             received (8-bit grey, 1568 wide, black where packets were lost),
             NAME-eq.png (the composite histogram-equalised) and, with an infrared
             channel, NAME-thermal.png (its grey in thermal colours, not calibrated).
             A recording with no LRPT frames ends with exit status 1.
  NAME.png   NOAA APT: 8-bit grey PNG of the whole pass, 2080 words a line (sync A,
             channel A, telemetry, sync B, channel B, telemetry), one row per line
  NAME.jpg   the other AM classes: grey JPEG, one row per line (2 or 4 lines a second)
  NAME       a bitmap INPUT: writes NAME-a.png in grey
The second form is how Pellmark starts it: one argument, the pieces joined by blanks and
not quoted; the output must be a folder, "/" and INPUT's name without its extension,
then ".png", ".jpg" or nothing, so that paths with blanks come apart right.

Parameters:
  S, N        southbound (default) or northbound pass; N turns the picture by 180 degrees
  F<rate>     the recording's true sample rate in Hz, e.g. F11022
  G<gamma>    display gamma, e.g. G1.5 (grey = v^(1/gamma)); default 1
  C<n>        C1 (default) sets contrast from the telemetry wedges or percentiles,
              C0 shows the modulation as it is
  L<lpm>      lines a minute of a non-NOAA recording (default: measured, 120 or 240)
  M:<model>   the satellite, e.g. M:NOAA19: picks the infrared calibration set
              (NOAA 15, 17, 18, 19); without it, the satellite of the NOAA pass in
              the tracker's PassList.txt that the recording falls in; any other, or
              none, takes the NOAA 19 set and says so in a note
  P:<list>    products to write beside NAME.png, e.g. P:thermal,colour (below)
  R1, R0      noise reduction of the picture fields on (the default) or off: an
              adaptive filter that smooths flat ground from the neighbouring lines
              and words and leaves edges as they are; a clean recording is hardly
              touched
  H, B, 2HLS  tokens of Pellmark's default parameter table; accepted, no effect here
Other parameters, and unknown product names, are ignored with a warning.

Products of a NOAA decode (P:<list> or --products LIST, names joined by commas;
"channels" for both channel images, "all", "none"), each beside NAME.png:
  channel-a    NAME-channel-a.png   field A alone, 909 wide, grey as in NAME.png
  channel-b    NAME-channel-b.png   field B alone
  eq           NAME-eq.png          the whole line, each field histogram-equalised
  thermal      NAME-thermal.png     the infrared field coloured by brightness
               temperature (violet -80 C through blue, green, yellow to red +40 C,
               the coldest tops pale), with a scale bar in degrees Celsius
  temperature  NAME-temperature.png 16-bit grey, 909 wide: each infrared word's
               brightness temperature in hundredths of a kelvin (29315 = 20 C),
               0 where there is none
  colour       NAME-colour.png      false colour from the visible and infrared
               fields: sea blue, land green to brown, cloud white, cold tops pale blue
  mcir         NAME-mcir.png        map-coloured infrared: sea blue and land green
               to brown from the coastline data under the infrared's cloud (colder
               than the clear ground near it: low cloud grey, high tops white); made
               only when the map is placed (see Map below), with a warning otherwise
The products leave out the noisy lines at the start and end of a pass (where sync
A fades); NAME.png keeps every line. The infrared field is calibrated from the
telemetry: the thermometer wedges 10-13 give the blackbody temperature, the back
scan wedge 15 its count, the space strip the count of space, and an APT word w is
the radiometer count 4w. Without a telemetry frame (a pass under 64 s, or too
noisy) the thermal and temperature images are not written.

Map (NOAA): with the satellite known (M:<model> or --satellite, else the NOAA pass of the
tracker's PassList.txt the recording falls in), element sets for it and a recording named
MMDDhhmm..., the decode also writes
  NAME-map.png          the picture in colour with the map drawn in
  NAME-map-overlay.png  the map alone on a transparent background (RGBA)
Coastlines and lake shores are yellow #FFFF00, national borders red #FF4040 and the
10-degree graticule blue #00C0FF, one pixel wide in both image fields; the map turns with
a northbound picture. The name gives the start only to the minute, in UTC, or in local
time when Pellmark's "Use local time" is on (read from the settings store), so the
picture is placed along the track by matching its infrared land and sea against the
coastline over +-90 s in quarter seconds, pixels bright in both fields (cloud) set aside;
the offset found and its confidence are reported, and when the match is weak the map is
placed by the file's modification time minus the recording's duration instead, with a
warning. A file time outside the name's minute (5 s slack either side) is never used: the
best match within the minute places the map then, or with nothing to match the minute itself. The year is a four-digit folder in the
recording's path (the innermost, 1978 to 2099, as pellmark takes it), else the year of its
modification time (one less for a December name written in January), or --year. Coastlines
come from the GSHHG data of Debian's gmt-gshhg-low (intermediate resolution when installed).

Options:
  --register            write this program's path as "Dunmerrow" under
                        \Software\Quenmoor\App Paths in the settings store
                        ($QUENMOOR_REGISTRY, else ~/.config/Quenmoor/registry.reg)
  --lock-timeout SECS   wait at most this long for another decoder to finish (600;
                        inf, or more than 1e9, waits for as long as it takes)
  --time-limit SECS     end a decode still running after this long, with a message and
                        exit status 1, dropping the lock and leaving no image (600;
                        0 sets no limit)
  --overwrite           replace an existing image; without it an image that is there
                        already is kept and the decode ends with exit status 1, and
                        products and map files that are there are kept, the rest written
  --products LIST       products to write, as P:<list> (added to those the
                        parameters ask for)
  --samplerate HZ       a raw I/Q recording's sample rate (100000 to 300000); in the
                        one-argument form, the parameter F<rate> says it
  --iq-format FMT       a raw I/Q recording's samples, interleaved I and Q: s8, u8
                        (offset 128), s16 (little-endian) or f32; by default from the
                        extension (.cs8, .cu8, .cs16, .cf32, .cfile, ...)
  --satellite NAME      the satellite (NOAA19, "NOAA 18", ...) for the calibration and
                        the map; overrides M:<model>
  --min-hold SECS       keep the lock at least this long after taking it (default 1.5 in
                        the one-argument form Pellmark uses, 0 otherwise): Pellmark first
                        looks for the lock a second after starting the decoder, and a
                        decode that ends before then looks to it like a decoder that never
                        started, costing a 16-second wait
  --tle FILE            element sets for the map (two- or three-line TLE, many epochs);
                        repeatable; default: the tracker's (orbelin --tle)
  --year YYYY           the year the recording was made, for the map
  --map-resolution R    coastline resolution: c, l, i, h or f (default i, else l)
  --no-map              no map files
  --project             also the channels laid onto a latitude/longitude grid, as
                        GeoTIFF beside the picture (NAME-channel-a.tif, NAME-channel-b.tif),
                        when the map can be placed; each of the products temperature
                        (NAME-temperature.tif, float kelvin), thermal, colour and mcir
                        (NAME-thermal.tif, NAME-colour.tif, NAME-mcir.tif, RGB) asked for
                        adds its own file
  -q, --quiet           no summary line
  -h, --help            this text
  -V, --version         the version

While it runs it holds the decoder lock (an exclusive flock on Dunmerrow.lock in
$QUENMOOR_RUNTIME_DIR, $XDG_RUNTIME_DIR/Quenmoor or /tmp/Quenmoor-<uid>). The image is
written without a name and linked in when complete, after its products and map files:
on failure there is none. It never
replaces the recording itself, even with --overwrite.
)";

core::TCommandLine DunmerrowCommandLine(TDunmerrowOptions& options) {
  core::TCommandLine line("dunmerrow");
  line.Flag({"--register"}, options.Register)
      .Flag({"-q", "--quiet"}, options.Quiet)
      .Flag({"--overwrite"}, options.Overwrite)
      .Flag({"--no-map"}, options.Map.Disabled)
      .Flag({"--project"}, options.Map.Project)
      .Option({"--lock-timeout"},
              [&options](const std::string& v) {
                options.LockTimeout = Seconds(v, HUGE_VAL, "--lock-timeout wants a number of seconds");
              })
      .Option({"--time-limit"},
              [&options](const std::string& v) {
                options.TimeLimit =
                    Seconds(v, 86400, "--time-limit wants a number of seconds from 0 to 86400");
              })
      .Option({"--min-hold"},
              [&options](const std::string& v) {
                options.MinHold = Seconds(v, 60, "--min-hold wants a number of seconds from 0 to 60");
              })
      .Option({"--products"}, options.Products)
      .Option({"--iq-format"},
              [&options](const std::string& v) {
                if (!lrpt::ParseIqFormat(v))
                  throw core::TUsageError("--iq-format is one of s8, u8, s16, f32");
                options.IqFormat = v;
              })
      .Option({"--samplerate"},
              [&options](const std::string& v) {
                options.SampleRate = core::NumberIn(v, lrpt::kFirstIqRate, lrpt::kLastIqRate);
                if (!options.SampleRate)
                  throw core::TUsageError("--samplerate wants the I/Q rate in Hz, from 100000 to 300000");
              })
      .Option({"--satellite"}, options.Satellite)
      .Option({"--tle"}, options.Map.ElementFiles)
      .Option({"--year"},
              [&options](const std::string& v) {
                int year = 0;
                const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), year);
                if (ec != std::errc() || end != v.data() + v.size() || year < 1970 || year > 2200)
                  throw core::TUsageError("--year wants a year from 1970 to 2200");
                options.Map.Year = year;
              })
      .Option({"--map-resolution"},
              [&options](const std::string& v) {
                if (v.size() != 1 || std::string_view("clihf").find(v[0]) == std::string_view::npos)
                  throw core::TUsageError("--map-resolution is one of c, l, i, h, f");
                options.Map.Resolution = v[0];
              })
      .Plain(options.Positional);
  return line;
}

std::optional<std::chrono::milliseconds> LockWait(const TDunmerrowOptions& options) {
  if (!(options.LockTimeout <= kEndlessLockWait)) return std::nullopt;
  return std::chrono::milliseconds(std::llround(options.LockTimeout * 1000));
}

void CheckDunmerrowOptions(const TDunmerrowOptions& options) {
  if (options.Register && !options.Positional.empty())
    throw core::TUsageError("--register takes nothing more");
  if (!options.Register && options.Positional.empty()) throw core::TUsageError("no recording given");
  if (options.Map.Project && options.Map.Disabled)
    throw core::TUsageError("--project places the picture by its map and cannot go with --no-map");
}

decoder::TJob DunmerrowJob(const TDunmerrowOptions& options) {
  const std::vector<std::string>& positional = options.Positional;
  decoder::TJob job;
  if (positional.size() == 1) {
    job = decoder::SplitParameterString(positional[0]);
  } else {
    job.Input = positional[0];
    job.Output = positional[1];
    for (size_t i = 2; i < positional.size(); ++i) {
      for (std::string& token : decoder::SplitTokens(positional[i]))
        job.Parameters.push_back(std::move(token));
    }
  }
  job.KeepExisting = !options.Overwrite;
  if (options.Products) job.Parameters.push_back("P:" + *options.Products);
  if (options.Satellite) job.Parameters.push_back("M:" + *options.Satellite);
  if (options.IqFormat) job.IqFormat = *options.IqFormat;
  job.IqSampleRate = options.SampleRate;
  return job;
}

}  // namespace pellmark::dunmerrow
