#!/usr/bin/env bash
# Peak memory (maximum resident set) of listing and of converting to WAV a
# 5-second Matroska audio file (FLAC) with attached files: none, five of
# 100 MB (not pictures: never read), and one 20 MB picture (past the kept
# 16 MiB of pictures: not read either). The sources are made with ffmpeg.
#   bench/mkv_attachment_memory.sh [BUILD_DIR] [CLI]   (defaults: build, its tarnwick-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" -j2 --target tarnwick-cli source_lister >/dev/null
cli="$(realpath "${2:-$build/tarnwick-cli}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/store" "$work/out"

ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=5:sample_rate=44100" -ac 2 -c:a flac \
  "$work/none.mka"
attach=()
for i in 1 2 3 4 5; do
  head -c $((100 * 1024 * 1024)) /dev/urandom >"$work/blob$i.bin"
  attach+=(-attach "$work/blob$i.bin" "-metadata:s:$i" mimetype=application/octet-stream)
done
ffmpeg -v error -i "$work/none.mka" "${attach[@]}" -c copy "$work/five100MB.mka"
head -c $((20 * 1024 * 1024)) /dev/urandom >"$work/big.jpg"
ffmpeg -v error -i "$work/none.mka" -attach "$work/big.jpg" -metadata:s:1 mimetype=image/jpeg \
  -c copy "$work/picture20MB.mka"
rm -f "$work"/*.bin "$work/big.jpg"

printf '%-16s %10s %14s %14s\n' attachments source_MiB list_peak_MiB convert_peak_MiB
for src in "$work"/{none,five100MB,picture20MB}.mka; do
  /usr/bin/time -f "%M" -o "$work/list" "$build/source_lister" "$src" >/dev/null
  rm -f "$work/out/"*
  /usr/bin/time -f "%M" -o "$work/convert" "$cli" --store "$work/store" \
    --set DestOutputFolderOpt=399 --set "DestSpecifiedFolder=$work/out" --set BrowseOutputFolder=0 \
    --to wav "$src" >/dev/null
  awk -v n="$(basename "$src" .mka)" -v s="$(stat -c %s "$src")" -v l="$(cat "$work/list")" \
    -v c="$(cat "$work/convert")" \
    'BEGIN { printf "%-16s %10.1f %14.1f %14.1f\n", n, s / 1048576, l / 1024, c / 1024 }'
done
