#!/usr/bin/python3
"""State vectors from python-sgp4 (WGS-72, the improved mode), the independent oracle for element
sets the published verification run does not cover.

Usage: sgp4_vectors.py LINE1 LINE2 MINUTES...
Prints "perigee KM" (the height of the model's mean perigee above its Earth radius), then one line
per time: MINUTES X Y Z VX VY VZ ERROR  (TEME, km and km/s; ERROR 0 when fine).
"""
import sys

from sgp4.api import WGS72, Satrec


def main():
    line1, line2 = sys.argv[1], sys.argv[2]
    satellite = Satrec.twoline2rv(line1, line2, WGS72)
    if satellite.error != 0:
        sys.exit("python-sgp4 refuses the set: error %d" % satellite.error)
    print("perigee %.3f" % (satellite.altp * satellite.radiusearthkm))
    for text in sys.argv[3:]:
        minutes = float(text)
        error, r, v = satellite.sgp4_tsince(minutes)
        print("%s %.9f %.9f %.9f %.12f %.12f %.12f %d" % (text, *r, *v, error))


if __name__ == "__main__":
    main()
