#!/usr/bin/env bash
# What the Loudness option costs: tarnwick-cli converting the same 3-minute
# 44.1 kHz stereo WAV file with Loudness=0 (plain conversion), 1 (ReplayGain
# or R128 tags: the measurement of what the encoder receives and the tag
# rewrite) and 2 (normalising: a first pass over the source, then the
# conversion with the gain), to Ogg Vorbis, MP3, Opus and WAV. CPU seconds
# (user + sys), median of paired runs (each round runs every command in
# turn, so load on the machine touches them alike), and each mode's ratio
# to the plain conversion. Goals: tags <= 1.10 x, normalising <= 1.6 x.
#   bench/loudness_bench.sh [BUILD_DIR] [ROUNDS]      (defaults: build, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
rounds="${2:-5}"
cmake --build "$build" -j2 --target tarnwick-cli jobs_source_maker >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/ogg" "$work/src/mixed" "$work/store" "$work/out"
"$build/jobs_source_maker" "$work/src" >/dev/null
mv "$work/src/mixed/wav1.wav" "$work/song.wav"
cli=("$PWD/$build/tarnwick-cli" --store "$work/store" --jobs 1 --set DestOutputFolderOpt=399
     --set "DestSpecifiedFolder=$work/out" --set BrowseOutputFolder=0 --set TargetExistsOpt=22)

timed() {
  /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>&1
  awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A cpu=()
targets=(ogg mp3 opus wav)
for ((r = 1; r <= rounds; r++)); do
  for t in "${targets[@]}"; do
    for mode in 0 1 2; do
      c="$(timed "${cli[@]}" --to "$t" --set "Loudness=$mode" "$work/song.wav")"
      cpu[$t$mode]="${cpu[$t$mode]:-} $c"
    done
  done
done
echo "== 3-minute 44.1 kHz stereo WAV, $rounds rounds (median CPU seconds; x the plain conversion)"
printf "%-6s %10s %18s %18s\n" target plain "tags (<=1.10)" "normalise (<=1.6)"
for t in "${targets[@]}"; do
  p="$(echo "${cpu[${t}0]}" | median)"
  g="$(echo "${cpu[${t}1]}" | median)"
  n="$(echo "${cpu[${t}2]}" | median)"
  awk -v t="$t" -v p="$p" -v g="$g" -v n="$n" 'BEGIN {
    printf "%-6s %8.3f s %9.3f s %5.3fx %9.3f s %5.3fx\n", t, p, g, g / p, n, n / p }'
done
