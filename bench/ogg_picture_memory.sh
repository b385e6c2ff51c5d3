#!/usr/bin/env bash
# Peak memory (maximum resident set) of converting an Ogg Vorbis and an Ogg
# Opus source to WAV with tarnwick-cli when its comment header holds a
# picture: none, one within the carried cap (15 MiB) and one over it
# (40 MiB, to be dropped without being loaded). The sources are made by
# picture_ogg_maker.
#   bench/ogg_picture_memory.sh [BUILD_DIR] [CLI]   (defaults: build, its tarnwick-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" -j2 --target tarnwick-cli picture_ogg_maker >/dev/null
cli="$(realpath "${2:-$build/tarnwick-cli}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/store" "$work/out"

printf '%-14s %12s %14s\n' picture source_MiB peak_RSS_MiB
for src in "$work"/picture{0,15,40}.{ogg,opus}; do
  mib="$(basename "$src" | tr -dc 0-9)"
  "$build/picture_ogg_maker" "$src" "$mib"
  rm -f "$work/out/"*
  /usr/bin/time -f "%M" -o "$work/time" "$cli" --store "$work/store" \
    --set DestOutputFolderOpt=399 --set "DestSpecifiedFolder=$work/out" --set BrowseOutputFolder=0 \
    --to wav "$src" >/dev/null
  size=$(stat -c %s "$src")
  awk -v p="$mib MiB ${src##*.}" -v s="$size" '{ printf "%-14s %12.1f %14.1f\n", p, s / 1048576, $1 / 1024 }' \
    "$work/time"
done
