#!/usr/bin/env bash
# Installs what is missing, builds everything and starts tarnlight.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=$(scripts/build.sh | tail -n 1)
app="$build_dir/bin/tarnlight"
if [ -x "$app" ]; then
  exec "$app" "$@"
fi
echo "built in $build_dir (the application itself is not built yet):"
find "$build_dir/src" "$build_dir/libexec" -maxdepth 2 -type f \( -name '*.a' -o -perm -u+x \) -newer CMakeLists.txt | sed "s|^$build_dir/||" | sort
