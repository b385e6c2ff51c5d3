#!/usr/bin/env bash
# Takes the main window, the help window and the options sheet on a
# 1366 x 768 virtual screen under a window manager (openbox), at 100 % and
# at 150 % (QT_SCALE_FACTOR), into the folder given (default: a new
# temporary folder). The first start opens the help window beside the main
# window; Alt+O then opens the options sheet.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-$(mktemp -d)}
mkdir -p "$out"
[ -x build/tarnwick ] || { echo "build/tarnwick is not built" >&2; exit 1; }

for scale in 1 1.5; do
  config=$(mktemp -d)
  XDG_CONFIG_HOME="$config" QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 1366x768x24" \
    bash -c '
      openbox >/dev/null 2>&1 &
      sleep 1
      build/tarnwick & pid=$!
      sleep 4
      import -window root "$1/start-$2.png"
      # Escape closes the help window; Alt+O presses Options.
      help=$(xdotool search --name "^Tarnwick Help\$" | head -1)
      xdotool windowactivate --sync "$help" key Escape
      sleep 1
      main=$(xdotool search --name "^Tarnwick\$" | head -1)
      xdotool windowactivate --sync "$main"
      xdotool key --clearmodifiers alt+o
      sleep 2
      import -window root "$1/options-$2.png"
      xdotool key Escape
      sleep 1
      kill "$pid"' _ "$out" "$scale"
  rm -rf "$config"
done
echo "wrote $out"
