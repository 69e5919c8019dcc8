#!/usr/bin/env python3
"""Writes the gloss-compensation tables of the Global template, one per gloss geometry.

The files are committed; run this script only to change the tables:

    python3 resources/tools/make_gloss_compensation.py

Each table is text with CR LF line ends: the gloss geometry in degrees, then one pair per
line, gloss reading and reflectance offset (percent), gloss readings strictly rising.
No comments are written, so that any number reader accepts the file.

The offsets are the library's default gloss ladder read the other way round: the ladder
relates DY, the luminance-factor difference between a specular-included (SCI) and a
specular-excluded (SCE) reading of the same sample, to the gloss readings at 20, 60 and
85 degrees. Compensation lowers an SCI curve by that DY, flat across the spectrum, so
compensation and gloss determination agree. The ladder's last row (100 at every column)
marks its end and is not used; a last pair at 1000 gloss units holds the offset of the
last measured row, so readings beyond the ladder do not extrapolate further.
"""

import pathlib

DY = [0.00, 0.41, 1.17, 1.68, 2.89, 3.26, 3.56, 4.76, 4.81]
GLOSS = {
    20: [0.00, 0.30, 0.90, 2.00, 7.60, 12.00, 16.80, 32.30, 43.50],
    60: [0.00, 4.40, 11.00, 19.20, 39.70, 48.50, 58.60, 78.40, 86.30],
    85: [0.00, 10.10, 27.00, 50.30, 74.60, 79.50, 86.60, 91.30, 94.40],
}
HOLD_GLOSS = 1000.0

HERE = pathlib.Path(__file__).resolve().parent
FOLDER = (HERE.parent / "Corvantix Quaspect XYZ to RGB" / "Quaspect_Global" / "ColTools.res"
          / "gloss_compensation.res")


def table(geometry: int) -> bytes:
    rows = list(zip(GLOSS[geometry], DY)) + [(HOLD_GLOSS, DY[-1])]
    if any(b[0] <= a[0] for a, b in zip(rows, rows[1:])):
        raise ValueError(f"gloss readings of geometry {geometry} must rise strictly")
    text = f"{geometry}\r\n" + "".join(f"{g:8.2f} {d:6.2f}\r\n" for g, d in rows)
    return text.encode("ascii")


if __name__ == "__main__":
    FOLDER.mkdir(parents=True, exist_ok=True)
    for geometry in GLOSS:
        path = FOLDER / f"gloss_{geometry}.gloss_compensation"
        path.write_bytes(table(geometry))
        print(path)
