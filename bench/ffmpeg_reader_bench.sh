#!/usr/bin/env bash
# The FFmpeg-backed reader's decoding of one row against FFmpeg's own tool on
# the same 3-minute 44.1 kHz stereo AAC file (128 kbps, in M4A):
# `source_decoder` (the registry's reader for the name, every block read and
# dropped, as a conversion reads it) against
# `ffmpeg -threads 1 -i SOURCE -f null -`, and for scale a whole row to WAV
# with tarnwick-cli. CPU seconds (user + sys) and peak memory, median of
# paired runs (each round runs every command in turn). Needs `ffmpeg`
# (apt-get install ffmpeg).
#   bench/ffmpeg_reader_bench.sh [BUILD_DIR] [ROUNDS]      (defaults: build, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
rounds="${2:-7}"
command -v ffmpeg >/dev/null ||
  { echo "ffmpeg_reader_bench: needs ffmpeg (apt-get install ffmpeg)" >&2; exit 2; }
cmake --build "$build" -j2 --target tarnwick-cli aac_source_maker source_decoder >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/store" "$work/out"
src="$work/song.m4a"
"$build/aac_source_maker" "$src"
cli_run=("$PWD/$build/tarnwick-cli" --store "$work/store" --jobs 1 --set DestOutputFolderOpt=399
         --set "DestSpecifiedFolder=$work/out" --set BrowseOutputFolder=0 --set TargetExistsOpt=22)

# Prints "cpu_seconds maxrss_kib" of one run of the command.
timed() {
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >/dev/null 2>&1
  awk '{ printf "%.3f %s\n", $1 + $2, $3 }' "$work/time"
}
declare -A cpu=() rss=()
runs=(reader ffmpeg cli_to_wav)
for ((r = 1; r <= rounds; r++)); do
  for run in "${runs[@]}"; do
    case "$run" in
      reader) out="$(timed "$build/source_decoder" "$src")" ;;
      ffmpeg) out="$(timed ffmpeg -nostdin -v error -threads 1 -i "$src" -f null -)" ;;
      cli_to_wav) out="$(timed "${cli_run[@]}" --to wav "$src")" ;;
    esac
    read -r c m <<<"$out"
    cpu[$run]="${cpu[$run]:-} $c"; rss[$run]="${rss[$run]:-} $m"
  done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -1; }
base="$(echo "${cpu[ffmpeg]}" | median)"
echo "== 3-minute 44.1 kHz stereo AAC in M4A, $rounds rounds (median CPU seconds, peak RSS)"
for run in "${runs[@]}"; do
  case "$run" in
    reader) label="row's decoding (source_decoder)" ;;
    ffmpeg) label="ffmpeg -threads 1 -f null" ;;
    cli_to_wav) label="tarnwick-cli --to wav (whole row)" ;;
  esac
  awk -v l="$label" -v a="$(echo "${cpu[$run]}" | median)" -v b="$base" \
      -v m="$(echo "${rss[$run]}" | peak)" 'BEGIN {
    printf "%-36s cpu %.3f s (%.3f x ffmpeg)  peak %.1f MiB\n", l, a, a / b, m / 1024 }'
  echo "   runs:${cpu[$run]}"
done
