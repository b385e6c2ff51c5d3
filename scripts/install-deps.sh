#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need
# (the install test validates the desktop entry and the metainfo;
# scripts/make-icons.sh renders the icons with rsvg-convert; ffmpeg and
# mpg123 decode MP3 targets in the tests, as players would; wavpack and
# mpcenc/mpcdec make and check WavPack and Musepack sources; sox, ffprobe and
# flac read WAV targets as other programs would; python3 checks the command
# line's JSON output; zsh and fish load its completions; the notification
# test runs a private session bus with dbus-daemon).
# The one list of dependencies: run.sh, test.sh and CI all call this.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache
  libmp3lame-dev libvorbis-dev libogg-dev libgsm1-dev libsoxr-dev liblnk-dev libbfio-dev
  libtag1-dev libebur128-dev
  libopusfile-dev libopusenc-dev opus-tools
  libavformat-dev libavcodec-dev libavutil-dev
  libflac-dev flac
  ffmpeg mpg123 sox wavpack musepack-tools python3 zsh fish
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev fonts-dejavu-core
  desktop-file-utils appstream librsvg2-bin
  dbus-daemon
)
# Extra packages for the sanitizer and fuzzing builds.
if [ "${TARNWICK_SANITIZE:-0}" = 1 ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

# Extra packages for scripts/screenshot.sh (a virtual display and a capture).
if [ "${TARNWICK_SCREENSHOT:-0}" = 1 ]; then
  PACKAGES+=(xvfb xauth imagemagick openbox xdotool)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
