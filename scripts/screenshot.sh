#!/usr/bin/env bash
# Renders the main window with a few generated rows to
# docs/screenshots/main-window.png: the real program on a virtual X display
# exactly the window's size, captured once the files are listed.
set -euo pipefail
cd "$(dirname "$0")/.."
TARNWICK_SCREENSHOT=1 scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_WERROR=ON >/dev/null
cmake --build build -j2 --target tarnwick tarnwick-cli >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/music" "$work/config"
# A few tones as WAV files, then Ogg, MP3, FLAC and Opus files made from them
# by tarnwick-cli.
python3 - "$work/music" <<'PY'
import math, struct, sys, wave
folder = sys.argv[1]
for name, rate, channels, seconds in [("Morning Tone", 44100, 2, 7), ("Low Hum", 22050, 1, 65),
                                      ("Field Recording", 48000, 2, 12), ("Bell", 32000, 1, 3)]:
    with wave.open(f"{folder}/{name}.wav", "wb") as w:
        w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
        frame = lambda i: struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / rate)))
        w.writeframes(b"".join(frame(i) * channels for i in range(rate * seconds)))
PY
cli() { build/tarnwick-cli --store "$work/config" "$@" >/dev/null; }
cli --to ogg "$work/music/Morning Tone.wav" "$work/music/Low Hum.wav"
cli --to mp3 "$work/music/Morning Tone.ogg"
cli --to flac "$work/music/Field Recording.wav"
cli --to opus "$work/music/Bell.wav"

# Not the first start: the help window would open over the main window.
mkdir -p "$work/config/Velmora"
printf '[Options]\nFirstRun=0\n' > "$work/config/Velmora/Tarnwick.conf"

out=docs/screenshots/main-window.png
mkdir -p "$(dirname "$out")"
# The window is 699 × 538 and centred, so a screen of that size shows it whole.
XDG_CONFIG_HOME="$work/config" xvfb-run -a -s "-screen 0 699x538x24" \
  bash -c 'build/tarnwick "$1" & pid=$!; sleep 4; import -window root "$2"; kill "$pid"' _ "$work/music" "$out"
echo "wrote $out"
