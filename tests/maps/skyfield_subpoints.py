#!/usr/bin/python3
"""Sub-satellite points from skyfield, the independent oracle of the map geometry test.

Usage: skyfield_subpoints.py LINE1 LINE2 UNIX...
Prints "LAT LON" (WGS-84 geodetic degrees) for each time. Uses skyfield's built-in timescale,
so nothing is downloaded.
"""
import sys
from datetime import datetime, timezone

from skyfield.api import EarthSatellite, load, wgs84

ts = load.timescale(builtin=True)
satellite = EarthSatellite(sys.argv[1], sys.argv[2], "oracle", ts)
for text in sys.argv[3:]:
    t = ts.from_datetime(datetime.fromtimestamp(float(text), tz=timezone.utc))
    point = wgs84.subpoint(satellite.at(t))
    print(f"{point.latitude.degrees:.7f} {point.longitude.degrees:.7f}")
