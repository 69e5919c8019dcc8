#!/usr/bin/env python3
"""Writes the Framework's tables of illuminants B and E (resources/framework/) from Debian's
python3-colormath (/usr/lib/python3/dist-packages/colormath/spectral_constants.py).

The tables are committed; run this script only to regenerate them:

    python3 resources/tools/extract_colormath.py

colormath holds its tables at 10 nm from 340 to 830 nm. The other illuminants and both
observers come from the CIE 5 nm tables (make_framework_tables.py).
"""
import ast
import pathlib
import re

# The tables are read from the module's text, so neither numpy nor colormath has to import.
PATH = "/usr/lib/python3/dist-packages/colormath/spectral_constants.py"
TEXT = open(PATH).read()


def table(name):
    match = re.search(r"^" + name + r" = numpy\.array\((\(.*?\))\)", TEXT, re.S | re.M)
    return [float(v) for v in ast.literal_eval(match.group(1))]


FOLDER = pathlib.Path(__file__).resolve().parent.parent / "framework"
SOURCE = "python3-colormath 3.0.0, colormath/spectral_constants.py"
FIRST, STEP = 340, 10

ILLUMINANTS = {
    # file stem: (colormath name, description)
    "B": ("REFERENCE_ILLUM_B", "CIE illuminant B (direct sunlight, withdrawn)"),
    "E": ("REFERENCE_ILLUM_E", "CIE equal-energy illuminant E"),
}


def write(stem, description, source_names, columns):
    count = len(columns[0])
    assert all(len(c) == count for c in columns)
    with open(FOLDER / (stem + ".txt"), "w", newline="\n") as out:
        out.write(f"# {description}\n")
        out.write(f"# Source: {SOURCE} ({', '.join(source_names)})\n")
        out.write("# Columns: wavelength in nm, then the values\n")
        for i in range(count):
            values = " ".join(f"{float(c[i]):.12g}" for c in columns)
            out.write(f"{FIRST + i * STEP} {values}\n")


for stem, (name, description) in ILLUMINANTS.items():
    write("illuminant_" + stem, description, [name], [table(name)])
