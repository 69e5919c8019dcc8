#!/usr/bin/env bash
# Sets up a fresh machine, builds the tool and its modules (release) and runs the main job: the
# sample LCh image (a draped cloth) recoloured to a target colour and rendered for the default
# monitor, then the same on a photo: a photo-like PNG imported as an LCh image (separated into
# objects of similar colour) and its principal object, the cushion, recoloured.
# Extra arguments go to the render command (for example --mark or --printer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --demo
cmake --preset release >/dev/null
# Only what the main job runs: the tool and the modules it loads (the tests build with
# scripts/test.sh).
cmake --build --preset release --target quaspect >/dev/null
quaspect=build/release/tools/quaspect/quaspect
mkdir -p build/demo
"$quaspect" sample build/demo/draped_cloth.lch | tail -n 1
# A deep teal under D65 and the CIE 1931 observer (CIELab about 45, -25, -12).
"$quaspect" render build/demo/draped_cloth.lch 10.6 14.5 19.0 \
    --output build/demo/draped_cloth_teal.png "$@" | tail -n 1
echo "rendered image: $(pwd)/build/demo/draped_cloth_teal.png"

# A photograph's road: the sample photo (a cushion before a wall, as sRGB PNG) imported, then its
# principal object recoloured to the same teal.
"$quaspect" sample-photo build/demo/cushion.png | tail -n 1
"$quaspect" import build/demo/cushion.png build/demo/cushion.lch --tolerance 25 | tail -n 1
"$quaspect" render build/demo/cushion.lch 10.6 14.5 19.0 \
    --output build/demo/cushion_teal.png "$@" | tail -n 1
echo "rendered photo: $(pwd)/build/demo/cushion_teal.png"
