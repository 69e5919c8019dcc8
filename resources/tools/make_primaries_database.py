#!/usr/bin/env python3
"""Writes the measured reflectances that seed the primaries database of "Using Database".

The files are committed; run this script only to regenerate them:

    python3 resources/tools/make_primaries_database.py path/to/data_directory

The directory holds three CSV tables, each with one row per wavelength from 380 to 780 nm at
5 nm: the column "nm", then one column of reflectance in percent per colour. Each becomes one
colour-set file of the primaries directory:

- reflectances_5nm.csv -> Measured_Reflectances.col (38 colours): the 24 patches of the classic
  colour checker chart as measured by N. Ohta (1997), columns "ColorChecker ...", and the 14
  test-colour samples of CIE 13.3 (Method of Measuring and Specifying Colour Rendering Properties
  of Light Sources), columns "CIE TCS01" to "CIE TCS14";
- munsell_matt_5nm.csv -> Munsell_Matt.col (1,269 colours): the matte Munsell chips measured at
  the University of Eastern Finland (Perkin-Elmer Lambda 9, 1 nm, averaged to 5 nm), columns
  "Munsell 2.5R9/2" ..., named here with a blank between hue and value ("Munsell 2.5R 9/2"), as
  Munsell notation is written;
- cie_ces_5nm.csv -> CIE_Colour_Evaluation_Samples.col (99 colours): the colour-evaluation
  samples of CIE 224:2017 (the colour-fidelity index), columns "CIE CES01" to "CIE CES99".

The output is a colour-set file, version 4, placed in the primaries directory of the shared
template, so that a new user's first start merges it into "Master_Database.col". Layout (every
number big-endian; a string is a 32-bit count of the bytes that follow, that is length + 1,
then the text and its zero byte; an empty string is the count 0 alone):

    u32 magic 239845 (00 03 A8 E5), u32 version 4
    string description, string last-saved text ("1 Jan 2025, 00:00:00")
    u32 colour count, u8 allow duplicates (0)
    per colour:
        u32 record marker 5001, u32 kind 1 (reflectance)
        u32 0, i32 first wavelength, i32 step, i32 points, i32 source kind 1 (measured),
        u32 instrument number 0, u32 0, u32 flags (1 << 24: bandpass corrected)
        points x f32 reflectance in percent
        string measurement details (the source of the data)
        string details as attribute-list text ("[]": none)
        string name
        u32 time stamp, string note 1, string note 2
"""

import csv
import pathlib
import re
import struct
import sys

MAGIC = 239845
VERSION = 4
RECORD_MARKER = 5001
KIND_REFLECTANCE = 1
SOURCE_MEASURED = 1
BANDPASS_CORRECTED = 1 << 24
FIRST, STEP, LAST = 380, 5, 780

# A fixed time stamp and last-saved text, so that the files are the same at every run and the
# colours keep one identity (equal colours of equal time are merged once).
TIME_STAMP = 1735689600  # 2025-01-01 00:00:00 UTC
LAST_SAVED = "1 Jan 2025, 00:00:00"
# The measurement text of each colour, by the prefix of its column name.
SOURCES = {
    "ColorChecker": "colour checker chart, measured by N. Ohta (1997)",
    "CIE TCS": "CIE 13.3 test-colour sample",
    "Munsell": "matte Munsell chip, University of Eastern Finland (Perkin-Elmer Lambda 9)",
    "CIE CES": "CIE 224:2017 colour-evaluation sample",
}
# (input table, output file, description of the file)
SETS = [
    ("reflectances_5nm.csv", "Measured_Reflectances.col",
     "Measured reflectances: the colour checker chart (N. Ohta, 1997) and the CIE 13.3 "
     "test-colour samples"),
    ("munsell_matt_5nm.csv", "Munsell_Matt.col",
     "Matte Munsell chips measured at the University of Eastern Finland"),
    ("cie_ces_5nm.csv", "CIE_Colour_Evaluation_Samples.col",
     "The colour-evaluation samples of CIE 224:2017"),
]

PRIMARIES = (pathlib.Path(__file__).resolve().parent.parent / "Corvantix Quaspect XYZ to RGB"
             / "Quaspect_Global" / "ColTools.res" / "SynthCrv.res" / "Primaries.res")

# "Munsell 2.5R9/2": hue, then value/chroma without a blank.
MUNSELL = re.compile(r"Munsell ([0-9.]+(?:R|YR|Y|GY|G|BG|B|PB|P|RP))([0-9.]+/[0-9.]+)")


def display_name(column: str) -> str:
    match = MUNSELL.fullmatch(column)
    return f"Munsell {match[1]} {match[2]}" if match else column


def string_field(text: str) -> bytes:
    data = text.encode("utf-8")
    return struct.pack(">I", len(data) + 1) + data + b"\0" if data else struct.pack(">I", 0)


def source_of(name: str) -> str:
    for prefix, source in SOURCES.items():
        if name.startswith(prefix):
            return source
    raise SystemExit(f"no source known for the column {name!r}")


def read_columns(path: pathlib.Path) -> list[tuple[str, list[float]]]:
    with path.open(newline="") as handle:
        rows = list(csv.reader(handle))
    header, body = rows[0], rows[1:]
    if header[0] != "nm":
        raise SystemExit(f"{path}: the first column must be 'nm'")
    wavelengths = [int(row[0]) for row in body]
    if wavelengths != list(range(FIRST, LAST + 1, STEP)):
        raise SystemExit(f"{path}: expected rows {FIRST} to {LAST} nm every {STEP} nm")
    columns = []
    for index, name in enumerate(header[1:], start=1):
        values = [float(row[index]) for row in body]
        if not all(0.0 <= v <= 150.0 for v in values):
            raise SystemExit(f"{path}: {name} holds a value that is no reflectance in percent")
        columns.append((display_name(name), values))
    return columns


def colour_record(name: str, values: list[float]) -> bytes:
    out = struct.pack(">II", RECORD_MARKER, KIND_REFLECTANCE)
    out += struct.pack(">IiiiiIII", 0, FIRST, STEP, len(values), SOURCE_MEASURED, 0, 0,
                       BANDPASS_CORRECTED)
    out += struct.pack(f">{len(values)}f", *values)
    out += string_field(source_of(name))
    out += string_field("[]")
    out += string_field(name)
    return out


def build(description: str, columns: list[tuple[str, list[float]]]) -> bytes:
    out = struct.pack(">II", MAGIC, VERSION)
    out += string_field(description) + string_field(LAST_SAVED)
    out += struct.pack(">IB", len(columns), 0)
    for name, values in columns:
        out += colour_record(name, values)
        out += struct.pack(">I", TIME_STAMP) + string_field("") + string_field("")
    return out


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    PRIMARIES.mkdir(parents=True, exist_ok=True)
    for table, name, description in SETS:
        data = read_columns(pathlib.Path(sys.argv[1]) / table)
        target = PRIMARIES / name
        target.write_bytes(build(description, data))
        print(f"{target}: {len(data)} colours, {target.stat().st_size} bytes")
