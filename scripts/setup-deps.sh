#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need, and nothing that is
# already there. Safe to run again: with nothing missing it only asks dpkg.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache mold pkg-config git
  # Qt 6 (Core, Gui, Widgets, Network, DBus come with qtbase)
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev libgl-dev
  # data formats and text
  nlohmann-json3-dev libsimdjson-dev libutf8proc-dev libicu-dev libsqlite3-dev libzstd-dev libical-dev
  # pictures of the photo wall: HEIC and HEIF through libheif, WebP and TIFF through Qt's plugins
  libheif-dev qt6-image-formats-plugins
  # X11 and audio
  libxcb1-dev libxcb-shape0-dev libxcb-xfixes0-dev libxcb-xinput-dev libxcb-ewmh-dev libxcb-screensaver0-dev libxcb-record0-dev
  libxcb-randr0-dev libpulse-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth dbus pulseaudio pulseaudio-utils
  # peers of the reminders folder: a vdir reader, a syncer and a CalDAV server
  todoman vdirsyncer radicale
  # a window manager and terminals for the real-X11 window-list and terminal-jump tests
  openbox xterm tmux kitty xdotool
  # a compositing manager for the island's shape and frames under a compositor
  picom
  # run time: fonts pinned by family, the freedesktop sound theme, the tools the application runs
  # (fonts-noto-extra brings the Medium and SemiBold faces of Noto Sans; fonts-noto-mono the monospaced
  # face; libglib2.0-bin brings gio)
  fonts-noto-core fonts-noto-extra fonts-noto-mono fonts-noto-cjk sound-theme-freedesktop zip ffmpeg libglib2.0-bin
  # the install tree's desktop entry is checked with desktop-file-validate
  desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# The end-to-end tests install the real agents with npm. A Node.js from elsewhere (its own npm included)
# serves as well as Debian's, and Debian's npm would not install beside it.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
