#!/usr/bin/env python3
"""Writes the M&S 89 tolerance file "ms89_tolerences" of the Global template.

The file is committed; run this script only to change the tolerances:

    python3 resources/tools/make_ms89_tolerences.py

Layout (every number big-endian, strings as a 32-bit count of the bytes that follow,
that is length + 1, then the text and its zero byte):

    u32  magic 561076
    u32  version 6
    4 x f32  DE, DH, DC, DL of the first M&S illuminant (kept for older readers)
    u8   reserved, 0
    4 x u32  1, 0, 0, 0
    u8   option byte
    3 x f32  DE tolerances for the illuminants 41 (TL84), 42 (D65), 43 (A)
    string   display name
    u32  default M&S illuminant (41, 42 or 43)
"""

import pathlib
import struct

MAGIC = 561076
VERSION = 6

# DE tolerances per M&S illuminant: the library's built-in values, so that installing the
# file changes nothing until a site edits them here. The library derives DH = 0.5 DE and
# DC = DL = 2/3 DE from each.
DE = {41: 1.2, 42: 1.5, 43: 1.5}
DISPLAY_NAME = "M&S89"
DEFAULT_ILLUMINANT = 41
OPTION = 0

HERE = pathlib.Path(__file__).resolve().parent
TARGET = (HERE.parent / "Corvantix Quaspect XYZ to RGB" / "Quaspect_Global" / "ColTools.res"
          / "ms89.res" / "ms89_tolerences")


def string_field(text: str) -> bytes:
    data = text.encode("ascii")
    return struct.pack(">I", len(data) + 1) + data + b"\0" if data else struct.pack(">I", 0)


def build() -> bytes:
    first = DE[41]
    out = struct.pack(">II", MAGIC, VERSION)
    out += struct.pack(">4f", first, 0.5 * first, 2.0 / 3.0 * first, 2.0 / 3.0 * first)
    out += struct.pack(">B", 0)
    out += struct.pack(">4I", 1, 0, 0, 0)
    out += struct.pack(">B", OPTION)
    out += struct.pack(">3f", DE[41], DE[42], DE[43])
    out += string_field(DISPLAY_NAME)
    out += struct.pack(">I", DEFAULT_ILLUMINANT)
    return out


if __name__ == "__main__":
    TARGET.parent.mkdir(parents=True, exist_ok=True)
    TARGET.write_bytes(build())
    print(f"{TARGET}: {TARGET.stat().st_size} bytes")
