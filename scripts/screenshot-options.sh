#!/bin/sh
# Regenerates the pictures of the options sheet's pages and the tag editor
# into docs/screenshots, drawn on the offscreen platform.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
out="$root/docs/screenshots"
mkdir -p "$out"
cmake --build "$build" --target app_options_sheet_test app_id3_tag_dlg_test -j2
export QT_QPA_PLATFORM=offscreen TARNWICK_SCREENSHOT_DIR="$out"
"$build/app_options_sheet_test" screenshots
"$build/app_id3_tag_dlg_test" screenshots
