#!/bin/sh
# The sample image recoloured to XYZ 10 40 5 on a monitor described by Debian's sRGB ICC profile
# has the same share of pixels in gamut, within 0.5, as on the analytic sRGB monitor.
# Usage: icc_render_percentage.sh <quaspect>
set -u
quaspect=$1
profile=/usr/share/color/icc/sRGB.icc
if [ ! -f "$profile" ]; then
    echo "$profile is missing: run scripts/setup.sh" >&2
    exit 1
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
"$quaspect" --home "$home" sample "$home/sample.lch" >/dev/null 2>&1 || exit 1

percent() {
    "$quaspect" --home "$home" --json render "$home/sample.lch" 10 40 5 --output "$home/out.png" \
        2>/dev/null | sed -n 's/^{.*"percent_in_gamut":\([0-9.e+-]*\).*/\1/p'
}
analytic=$(percent)
printf 'Model = icc\nProfile = %s\nWhite = 0.3127 0.3290\nWhiteLuminance = 100\nCalibrated = yes\nCalibrationTime = 42\n' \
    "$profile" >"$home/CorvantixQUASPECT/Framework/monitor.txt"
# The monitor now answers from the profile's description (a rejected one would fall back to
# the analytic default and report time 0).
"$quaspect" --home "$home" --json calibration 2>/dev/null | grep -q '^{"time":42}$' || {
    echo "the ICC monitor description was not taken" >&2
    exit 1
}
icc=$(percent)
echo "in gamut: analytic sRGB monitor $analytic %, ICC sRGB monitor $icc %"
awk -v a="$analytic" -v b="$icc" 'BEGIN {
    d = a - b; if (d < 0) d = -d
    exit !(a != "" && b != "" && a > 1 && a < 99 && d <= 0.5)
}'
