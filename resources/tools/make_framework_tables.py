#!/usr/bin/env python3
"""Writes the Framework's 5 nm spectral tables (resources/framework/) from a CSV of CIE tables.

The tables are committed; run this script only to regenerate them:

    python3 resources/tools/make_framework_tables.py path/to/cie_5nm.csv

The CSV holds one row per wavelength from 380 to 780 nm at 5 nm, with the columns
nm, xbar_2, ybar_2, zbar_2, xbar_10, ybar_10, zbar_10, A, C, D50, D65, F2, F7, F11.
Its sources, named again in each table's header:

- colour-matching functions: the CIE 1 nm tables of the 1931 2 degree and the 1964 10 degree
  observers, every fifth row;
- A: the defining Planck formula (c2 = 1.435e7 nm K, T = 2848 K), 100 at 560 nm;
- C: the CIE 15 table;
- D50, D65: the CIE daylight components S0, S1, S2 with M1, M2 rounded to three decimals,
  10 nm values interpolated linearly at 5 nm (the CIE 15:2004 procedure);
- F2, F7, F11: the CIE 15:2004 / ASTM E308 tables of the fluorescent lamps, whose mercury
  lines sit in the 5 nm rows 405, 435, 545 and 580 nm.

Illuminants B and E are not in the CSV; extract_colormath.py writes their 10 nm tables.
"""

import csv
import pathlib
import sys

FOLDER = pathlib.Path(__file__).resolve().parent.parent / "framework"
FIRST, STEP, LAST = 380, 5, 780

CMF_SOURCE = "CIE 1 nm colour-matching function tables, every fifth row"
ILLUMINANTS = {
    # file stem: (description, source)
    "A": ("CIE standard illuminant A (2856 K Planckian)",
          "Planck's formula with c2 = 1.435e7 nm K, T = 2848 K, 100 at 560 nm"),
    "C": ("CIE illuminant C (average daylight, withdrawn)", "CIE 15 table"),
    "D50": ("CIE illuminant D50 (daylight 5003 K)",
            "CIE daylight S0, S1, S2 with M1, M2 rounded to three decimals, 10 nm values "
            "interpolated linearly at 5 nm (CIE 15:2004)"),
    "D65": ("CIE standard illuminant D65 (daylight 6504 K)",
            "CIE daylight S0, S1, S2 with M1, M2 rounded to three decimals, 10 nm values "
            "interpolated linearly at 5 nm (CIE 15:2004)"),
    "F2": ("CIE fluorescent illuminant F2 (cool white, CWF)", "CIE 15:2004 / ASTM E308 table"),
    "F7": ("CIE fluorescent illuminant F7 (broad-band daylight)",
           "CIE 15:2004 / ASTM E308 table"),
    "F11": ("CIE fluorescent illuminant F11 (narrow tri-band, the TL84 kind)",
            "CIE 15:2004 / ASTM E308 table"),
}
OBSERVERS = {
    "observer_2": (("xbar_2", "ybar_2", "zbar_2"),
                   "CIE 1931 2 degree standard observer, x y z colour-matching functions"),
    "observer_10": (("xbar_10", "ybar_10", "zbar_10"),
                    "CIE 1964 10 degree supplementary observer, x y z colour-matching functions"),
}


def read(path):
    with open(path, newline="") as source:
        rows = list(csv.DictReader(source))
    wavelengths = [int(row["nm"]) for row in rows]
    if wavelengths != list(range(FIRST, LAST + 1, STEP)):
        sys.exit(f"{path}: expected rows from {FIRST} to {LAST} nm at {STEP} nm")
    return rows


def write(stem, description, source, rows, columns):
    with open(FOLDER / (stem + ".txt"), "w", newline="\n") as out:
        out.write(f"# {description}\n")
        out.write(f"# Source: {source}; columns {', '.join(columns)} of cie_5nm.csv\n")
        out.write("# Columns: wavelength in nm, then the values\n")
        for row in rows:
            values = " ".join(f"{float(row[c]):.10g}" for c in columns)
            out.write(f"{row['nm']} {values}\n")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rows = read(sys.argv[1])
    for stem, (description, source) in ILLUMINANTS.items():
        write("illuminant_" + stem, description, source, rows, [stem])
    for stem, (columns, description) in OBSERVERS.items():
        write(stem, description, CMF_SOURCE, rows, list(columns))


main()
