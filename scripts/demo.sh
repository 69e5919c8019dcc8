#!/usr/bin/env bash
# Sets up a fresh machine, builds the release configuration and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
exec build/release/tools/quaspect/quaspect about "$@"
