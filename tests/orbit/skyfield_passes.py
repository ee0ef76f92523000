#!/usr/bin/python3
"""Passes predicted by skyfield, the independent oracle of the pass test.

Usage: skyfield_passes.py TLEFILE LAT LON HEIGHT_M MIN_ELEVATION FROM_UNIX TO_UNIX
Prints one line per pass whose rise lies in [FROM, TO):
  NAME<TAB>RISE<TAB>CULMINATION<TAB>SET<TAB>MAX_ELEVATION   (times as Unix seconds, UTC)
Uses skyfield's built-in timescale, so nothing is downloaded.
"""
import sys
from datetime import datetime, timezone

from skyfield.api import EarthSatellite, load, wgs84


def refine(sat, station, ts, t0, start, unix, minimum, rising):
    """find_events stops some seconds short on low passes; bisect its rise or set to 0.01 s
    with skyfield's own altitude."""

    def altitude(u):
        return (sat - station).at(ts.tt_jd(t0.tt + (u - start) / 86400.0)).altaz()[0].degrees

    below, above = (unix - 60.0, unix + 60.0) if rising else (unix + 60.0, unix - 60.0)
    if altitude(below) >= minimum or altitude(above) < minimum:
        return unix
    while abs(above - below) > 0.01:
        middle = (above + below) / 2
        if altitude(middle) >= minimum:
            above = middle
        else:
            below = middle
    return above


def main():
    tle, lat, lon, height, minimum, start, stop = sys.argv[1:8]
    ts = load.timescale(builtin=True)
    station = wgs84.latlon(float(lat), float(lon), elevation_m=float(height))
    lines = [line.rstrip() for line in open(tle) if line.strip()]
    start, stop = float(start), float(stop)
    t0 = ts.from_datetime(datetime.fromtimestamp(start, timezone.utc))
    # Look an hour past the end so the last pass's set is seen.
    t1 = ts.tt_jd(t0.tt + (stop - start + 3600.0) / 86400.0)
    for i in range(0, len(lines) - 2, 3):
        name, one, two = lines[i : i + 3]
        sat = EarthSatellite(one, two, name, ts)
        times, events = sat.find_events(station, t0, t1, altitude_degrees=float(minimum))
        rise = culmination = None
        peak = -90.0
        for t, event in zip(times, events):
            unix = (t.tt - t0.tt) * 86400.0 + start
            if event == 0:
                rise, peak, culmination = unix, -90.0, None
            elif event == 1 and rise is not None:
                alt = (sat - station).at(t).altaz()[0].degrees
                if alt > peak:
                    peak, culmination = alt, unix
            elif event == 2 and rise is not None:
                rise = refine(sat, station, ts, t0, start, rise, float(minimum), True)
                unix = refine(sat, station, ts, t0, start, unix, float(minimum), False)
                if start <= rise < stop:
                    print(f"{name}\t{rise:.3f}\t{culmination:.3f}\t{unix:.3f}\t{peak:.4f}")
                rise = None


if __name__ == "__main__":
    main()
