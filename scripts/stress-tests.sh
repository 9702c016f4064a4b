#!/usr/bin/env bash
# Runs the whole suite (scripts/test.sh) ROUNDS times, default 3, while busy loops keep twice as many
# processes as there are cores running beside it, and reports every test that failed in any round.
# Exits 0 only when no round had a failure. Each round's full log stays in build/stress/.
#
#   bash scripts/stress-tests.sh        # three rounds
#   bash scripts/stress-tests.sh 10     # ten rounds
set -uo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-3}
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [ROUNDS]   (ROUNDS a whole number from 1, default 3)" >&2
  exit 2
fi

build_dir=build
[ "${TARNLIGHT_SANITIZE:-0}" = "1" ] && build_dir=build-asan
logs="$build_dir/stress"
rm -rf "$logs"
mkdir -p "$logs"
# Build before the load starts: the rounds load the tests, not the compiler.
if ! scripts/build.sh >"$logs/build.log" 2>&1; then
  tail -n 30 "$logs/build.log" >&2
  echo "stress: the build failed (whole log: $logs/build.log)" >&2
  exit 1
fi

load=()
stop_load() {
  [ ${#load[@]} -eq 0 ] || kill "${load[@]}" 2>/dev/null
  wait "${load[@]}" 2>/dev/null
  load=()
}
trap stop_load EXIT
trap 'exit 130' INT TERM

workers=$((2 * $(nproc)))
for _ in $(seq "$workers"); do
  (while :; do :; done) &
  load+=("$!")
done
echo "stress: $rounds rounds of the suite beside $workers busy loops on $(nproc) cores"

# Every failed test of a round, one a line: the CTest entries that failed (a crash or a time-out shows
# only there) and the Google Test cases that failed inside them.
failures_of() {
  local log=$1
  {
    sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' "$log" |
      sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) \((.*)\)$/\1 (\2)/p'
    grep -hoE '^\[  FAILED  \] [A-Za-z0-9_/.]+\.[A-Za-z0-9_/]+' "$log" | sed -E 's/^\[  FAILED  \] //'
  } | sort -u
}

failed_any=0
declare -A seen_in
for round in $(seq "$rounds"); do
  start=$SECONDS
  scripts/test.sh >"$logs/round-$round.out" 2>&1
  status=$?
  # CTest's own log holds every test's output, not only the failed ones'.
  cp "$build_dir/Testing/Temporary/LastTest.log" "$logs/round-$round.ctest.log" 2>/dev/null
  cat "$logs/round-$round.ctest.log" >>"$logs/round-$round.out" 2>/dev/null
  summary=$(grep -E '^[0-9]+% tests passed' "$logs/round-$round.out" | tail -n 1)
  echo "stress: round $round of $rounds: ${summary:-no CTest summary} (exit $status, $((SECONDS - start)) s)"
  failed=$(failures_of "$logs/round-$round.out")
  if [ "$status" -ne 0 ] || [ -n "$failed" ]; then
    failed_any=1
    [ -n "$failed" ] || failed="(the suite failed without naming a test: see $logs/round-$round.out)"
    while IFS= read -r name; do
      seen_in[$name]+=" $round"
      echo "  failed: $name"
    done <<<"$failed"
  fi
done

stop_load
if [ "$failed_any" -eq 0 ]; then
  echo "stress: no test failed in $rounds rounds"
  exit 0
fi
echo "stress: tests that failed, with the rounds they failed in:"
for name in "${!seen_in[@]}"; do
  echo "  $name: round${seen_in[$name]}"
done | sort
exit 1
