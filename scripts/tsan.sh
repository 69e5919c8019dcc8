#!/usr/bin/env bash
# Builds the component, the services it loads and the component tests with ThreadSanitizer and
# runs those tests (extra arguments go to the test program, e.g. --gtest_filter=...): the
# component is the part of the system that callers use from several threads.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset tsan >/dev/null
cmake --build --preset tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    build/tsan/tests/component/component_tests "$@"
