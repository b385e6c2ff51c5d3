#!/usr/bin/env bash
# Renders the program icon res/icons/tarnwick.svg into the PNG sizes that the
# desktop's icon theme and the window icon use. The PNGs are committed, so
# only this script needs rsvg-convert (Debian package librsvg2-bin); run it
# again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."

SIZES=(16 22 24 32 48 64 128 256)
command -v rsvg-convert >/dev/null || {
  echo "make-icons.sh: rsvg-convert is missing (package librsvg2-bin)" >&2
  exit 1
}
for size in "${SIZES[@]}"; do
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "res/icons/tarnwick-$size.png" res/icons/tarnwick.svg
done
echo "make-icons.sh: wrote ${#SIZES[@]} PNG icons into res/icons/"
