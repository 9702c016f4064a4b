#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, ending with CTest's summary.
# TARNLIGHT_SANITIZE=1 runs the same tests in an AddressSanitizer + UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=$(scripts/build.sh | tail -n 1)

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
cd "$build_dir"
status=0
# Most tests wait on servers, timers and child programs rather than compute: measured on 2 cores, the
# tests kept the processor busy less than half the time. Twice as many at once as there are cores.
ctest --output-on-failure -j "$((2 * $(nproc)))" --timeout 600 || status=$?
# Tests that read the agents' public samples skip without them, and CTest still says 100 %: one line
# adds up what each test program said it skipped.
skipped=$(awk '/^[0-9]+ tests skipped for want of the agent samples/ { n += $1 } END { print n + 0 }' \
  Testing/Temporary/LastTest.log 2>/dev/null || echo 0)
echo "$skipped tests skipped for want of the agent samples (TARNLIGHT_SAMPLES_DIR names their folder)"
exit "$status"
