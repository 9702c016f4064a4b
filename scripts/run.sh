#!/usr/bin/env bash
# Installs what is missing, builds everything and starts tarnlight. Without any display (a bare server or
# a container) it starts a private Xvfb first and says which display it uses.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=$(scripts/build.sh | tail -n 1)
app="$build_dir/bin/tarnlight"
if [ ! -x "$app" ]; then
  echo "the application was not built: $app is missing" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi

# Xvfb reports the display it chose on the descriptor given to -displayfd.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1512x982x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 1 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
number=$(tr -dc '0-9' <"$display_file")
if [ -z "$number" ]; then
  echo "no display, and Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
echo "no display: tarnlight runs on a private Xvfb, DISPLAY=$DISPLAY"
"$app" "$@" &
app_pid=$!
trap 'kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT INT TERM
wait "$app_pid"
