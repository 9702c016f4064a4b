#!/usr/bin/env bash
# Configures and builds into build/ (or build-asan/ with TARNLIGHT_SANITIZE=1). Used by run.sh and test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh >&2

build_dir=build
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${TARNLIGHT_SANITIZE:-0}" = "1" ]; then
  build_dir=build-asan
  cmake_args+=(-DTARNLIGHT_SANITIZE=ON -DTARNLIGHT_BENCH=OFF)
fi

# The compiler cache (set up by CMake) holds the normal and the sanitizer build with their precompiled
# headers and the benchmarks: 1.7 GB measured for one tree. A developer's cache also keeps the earlier
# versions of every batch of sources, so the limit is raised above ccache's default of 5 GB and a warm
# cache stays warm.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-16G}"
cmake -S . -B "$build_dir" "${cmake_args[@]}" >&2
# TARNLIGHT_JOBS caps the parallel compiles, for several builds sharing one machine.
cmake --build "$build_dir" -j "${TARNLIGHT_JOBS:-$(nproc)}" "$@" >&2
echo "$build_dir"
