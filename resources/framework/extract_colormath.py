#!/usr/bin/env python3
"""Writes the Framework's spectral tables from Debian's python3-colormath
(/usr/lib/python3/dist-packages/colormath/spectral_constants.py).

Run once by hand (python3 extract_colormath.py) from this folder; the build only reads the
text files it leaves here. colormath holds its tables at 10 nm from 340 to 830 nm.
"""
import ast
import re

# The tables are read from the module's text, so neither numpy nor colormath has to import.
PATH = "/usr/lib/python3/dist-packages/colormath/spectral_constants.py"
TEXT = open(PATH).read()


def table(name):
    match = re.search(r"^" + name + r" = numpy\.array\((\(.*?\))\)", TEXT, re.S | re.M)
    return [float(v) for v in ast.literal_eval(match.group(1))]


SOURCE = "python3-colormath 3.0.0, colormath/spectral_constants.py"
FIRST, STEP = 340, 10

ILLUMINANTS = {
    # file stem: (colormath name, description)
    "A": ("REFERENCE_ILLUM_A", "CIE standard illuminant A (2856 K Planckian)"),
    "B": ("REFERENCE_ILLUM_B", "CIE illuminant B (direct sunlight, withdrawn)"),
    "C": ("REFERENCE_ILLUM_C", "CIE illuminant C (average daylight, withdrawn)"),
    "D50": ("REFERENCE_ILLUM_D50", "CIE illuminant D50 (daylight 5003 K)"),
    "D65": ("REFERENCE_ILLUM_D65", "CIE standard illuminant D65 (daylight 6504 K)"),
    "E": ("REFERENCE_ILLUM_E", "CIE equal-energy illuminant E"),
}
OBSERVERS = {
    "observer_2": (("STDOBSERV_X2", "STDOBSERV_Y2", "STDOBSERV_Z2"),
                   "CIE 1931 2 degree standard observer, x y z colour-matching functions"),
    "observer_10": (("STDOBSERV_X10", "STDOBSERV_Y10", "STDOBSERV_Z10"),
                    "CIE 1964 10 degree supplementary observer, x y z colour-matching functions"),
}


def write(stem, description, source_names, columns):
    count = len(columns[0])
    assert all(len(c) == count for c in columns)
    with open(stem + ".txt", "w", newline="\n") as out:
        out.write(f"# {description}\n")
        out.write(f"# Source: {SOURCE} ({', '.join(source_names)})\n")
        out.write("# Columns: wavelength in nm, then the values\n")
        for i in range(count):
            values = " ".join(f"{float(c[i]):.12g}" for c in columns)
            out.write(f"{FIRST + i * STEP} {values}\n")


for stem, (name, description) in ILLUMINANTS.items():
    write("illuminant_" + stem, description, [name], [table(name)])
for stem, (names, description) in OBSERVERS.items():
    write(stem, description, list(names), [table(n) for n in names])
