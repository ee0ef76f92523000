#include "orbelin/Options.hpp"

namespace pellmark::orbelin {

const char* const kOrbelinUsage = R"(Usage: orbelin PASSID
       orbelin --register --results DIR
       orbelin --station LAT LON [HEIGHT_M] [--min-elevation DEG]
       orbelin --tle FILE...
       orbelin --predict [--from YYYY-MM-DD] [--days N] [--satellite NAME]...
                         [--stale-elements]
       orbelin --passes-at YYYY-MM-DDThh:mm[:ss] [--satellite NAME]...

Writes the overlay files of one pass. Run in the results folder, as Pellmark runs it, it
finds the pass PASSID in PassList.txt there (letter case ignored) and writes, named after
the pass's time key MMDDhhmm:
  MMDDhhmmovl.bmp   the overlay: 8-bit palettised BMP, 2080 x (2 lines a second over the
                    pass, 1 to 60 minutes) like the decoded NOAA picture; index 0 (black)
                    is the one transparent colour, where nothing is drawn. In each image
                    field: the map (coastlines and lake shores yellow, national borders
                    red, a 10-degree grid blue; turned by 180 degrees for a northbound
                    pass, as the picture is), the satellite, start, direction, duration and
                    pass id, and a yellow mark with its UTC time every minute (a southbound
                    pass starts at the top, a northbound one at the bottom)
  MMDDhhmmovl.txt   the pass for people: "Label:  value" lines
  MMDDhhmmpass.dat  the pass for programs, key=value lines: PassId, TimeKey, Satellite,
                    Class, Direction (N/S), Start (MM-DD hh:mm), Minutes, End (hh:mm),
                    OverlayImage, OverlayWidth, OverlayLines, LinesPerSecond, FirstLine,
                    then Map (coast,borders,grid, or none and why) and with a map
                    ElementSet (catalogue number, epoch), PassStart (the first line,
                    YYYY-MM-DD hh:mm:ss), StartFrom (prediction or time key), Station
                    (lat lon height_m, or none), ScanHalfAngle, FieldWords, FieldColumns
The map needs the element files (--tle) with a set for the pass's satellite and Debian's
coastline data (gmt-gshhg-low); with a station (--station) the pass is predicted again to
find its start to the second, else the time key's minute is the start. The year is the
dated pass-list line's, else the latest year not putting the pass more than a day ahead.
Times are UTC. Each file is written under a temporary name and renamed when complete, the
picture last. An id not in the pass list writes nothing.

Pass list lines (any mix):
  06151230 S 15 NOAA 14              id = start MMDDhhmm, N or S, minutes, satellite
  06151230X1 N 37 901 NOAA 14        longer id, direction, ignored field, seconds, satellite
  200006151230 S 15 NOAA 14          a year, then the first layout

Orbits (the settings below are kept in the settings store under \Software\Quenmoor\Orbelin):
  --station LAT LON [HEIGHT_M]
                   the station: latitude -90..90 (north positive), longitude -180..180
                   (east positive) in degrees, height -500..9000 m above the WGS-84
                   ellipsoid (default 0). Negative numbers are values: --station 40.7 -74.0
  --min-elevation DEG
                   the elevation 0..90 above which a pass counts (default 0); with --station
                   or alone to change it
  --tle FILE...    the element files: TLEs of any number of satellites and epochs (a history
                   file), two- or three-line form, mixed. Relative names are taken from the
                   results folder. A malformed line is reported with its file and line number;
                   while any is left, the files are not stored and nothing is predicted
  --predict        writes the passes of the weather satellites in the element files (names
                   beginning NOAA, METEOR, RESURS, OKEAN, SICH) into PassList.txt in the results
                   folder, one dated line each, e.g. "200303010832 S 10 NOAA 14": the year and
                   the start MMDDhhmm in UTC, N or S as the satellite travels at its highest
                   point, the whole minutes above the minimum elevation (rounded up) and the
                   name. The lines already there all stay; the file is sorted and replaced
                   whole (written under a temporary name and renamed). Each pass is also
                   printed with its highest elevation and the age of the element set used
                   (the set whose epoch is nearest to the pass)
  --from DATE      the first day to predict, YYYY-MM-DD in UTC (default today)
  --days N         how many days, 1 to 366 (default 1), ending by 9999-12-31
  --stale-elements predict even where the nearest element set is more than 30 days from a
                   day asked for (the passes may be minutes off, and they stay in the list);
                   without it such a prediction is refused, saying how far the set is.
                   More than 365 days is refused all the same
  --satellite NAME only this satellite (its name as in the element file, or its catalogue
                   number); may be repeated
  --passes-at TIME prints the passes of any satellite of the element files in progress at
                   TIME (UTC), one line each: the dated pass line, then tab-separated
                   rise=, set=, max_elevation=, element_epoch= and element_age_days=
  For --passes-at, an element set more than 30 days from the time is a warning. An element
  set too far for --predict (above), a satellite whose orbit decays in the time asked for or
  that the orbit model cannot place, an element file with faults, a station out of range or a
  results folder that cannot be written are errors: a message, exit status 1 (2 for a bad
  command line), and PassList.txt as it was.

Options:
  --register       write this program's path as "Orbelin" under \Software\Quenmoor\App Paths
                   and the results folder as "ResultsPath" under \Software\Quenmoor\Orbelin
                   in the settings store ($QUENMOOR_REGISTRY, else
                   ~/.config/Quenmoor/registry.reg); needs --results
  --results DIR    the results folder to register (made if missing)
  --time-limit SECS
                   end a run still going after this long with a message and exit
                   status 1 (120; 0 sets no limit): Pellmark waits for the overlay and
                   never stops the tracker itself
  -h, --help       this text
  -V, --version    the version

)";

core::TCommandLine OrbelinCommandLine(TOrbelinOptions& options) {
  core::TCommandLine line("orbelin");
  line.Flag({"--register"}, options.Register)
      .Option({"--results"}, options.Results, "a folder")
      .Option({"--time-limit"},
              [&options](const std::string& v) {
                const std::optional<double> seconds = core::NumberIn(v, 0, 86400);
                if (!seconds)
                  throw core::TUsageError("--time-limit wants a number of seconds from 0 to 86400");
                options.TimeLimit = *seconds;
              })
      .Plain(options.Positional);
  AddOrbitOptions(line, options.Orbit);
  return line;
}

void CheckOrbelinOptions(const TOrbelinOptions& options) {
  using core::TUsageError;
  const std::vector<std::string>& positional = options.Positional;
  if (options.Orbit.Any()) {
    if (options.Register || options.Results) throw TUsageError("--register and --results go alone");
    if (!positional.empty()) throw TUsageError("unknown argument '" + positional[0] + "'");
    CheckOrbitRequest(options.Orbit);
  } else if (options.Register) {
    if (!positional.empty()) throw TUsageError("--register takes no pass id");
    if (!options.Results) throw TUsageError("--register needs --results DIR");
  } else {
    if (options.Results) throw TUsageError("--results goes with --register");
    if (positional.size() != 1)
      throw TUsageError(positional.empty() ? "no pass id given" : "one pass id only");
  }
}

}  // namespace pellmark::orbelin
