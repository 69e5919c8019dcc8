#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing this project; with
# --demo only what building and running the tool needs.
# Idempotent: prints nothing and installs nothing when every package is already present.
set -euo pipefail

# The tool, its modules and their libraries.
packages=(
    build-essential cmake ninja-build ccache pkg-config
    liblcms2-dev libpng-dev libjpeg62-turbo-dev libcli11-dev libcairo2-dev fonts-dejavu-core
    nlohmann-json3-dev libcpp-httplib-dev
)
# The tests, benchmarks and fuzzers: the test frameworks, the ICC profiles the tests and the
# ICC benchmark read, clang for the libFuzzer build, and the browser of the workbench's page test.
if [ "${1:-}" != "--demo" ]; then
    packages+=(
        libgtest-dev libgmock-dev libbenchmark-dev icc-profiles-free clang-14 libclang-rt-14-dev
        chromium chromium-driver python3-selenium
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
