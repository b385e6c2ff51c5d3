#!/usr/bin/env bash
# Simultaneous conversions through tarnwick-cli: wall time, CPU time and peak
# memory of the same batch with --jobs 1, 2 and 4, in paired runs (each
# round runs every job count once, in turn, so load on the machine touches
# them alike). Batches: eight 3-minute 44.1 kHz stereo Ogg files to MP3; a
# mixed batch of WAV and MP3 to Ogg, then Ogg to WAV resampled to 48 kHz.
#   bench/jobs_bench.sh [BUILD_DIR] [ROUNDS]      (defaults: build, 2)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
rounds="${2:-2}"
cmake --build "$build" -j2 --target tarnwick-cli jobs_source_maker >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/ogg" "$work/src/mixed" "$work/store"
"$build/jobs_source_maker" "$work/src"
cli="$PWD/$build/tarnwick-cli"

# One timed run: prints "wall user+sys maxrss_kib" of the CLI.
timed() {
  local out="$work/out" t="$work/time"
  rm -rf "$out"; mkdir -p "$out"
  /usr/bin/time -f "%e %U %S %M" -o "$t" "$cli" --store "$work/store" \
    --set DestOutputFolderOpt=399 --set "DestSpecifiedFolder=$out" --set BrowseOutputFolder=0 \
    "$@" >/dev/null
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$t"
}

batch_ogg_to_mp3() { timed --jobs "$1" --to mp3 "$work"/src/ogg/*.ogg; }
batch_mixed() {
  local a b
  a="$(timed --jobs "$1" --to ogg "$work"/src/mixed/*.wav "$work"/src/mixed/*.mp3)"
  b="$(timed --jobs "$1" --to wav --set AutoDestWAVEncodingParam=0 --set WAVSampleRate=48000 \
        --set WAVChannelNum=2 --set WAVBitsPerSample=16 "$work"/src/mixed/*.ogg)"
  echo "$a $b" | awk '{ printf "%.2f %.2f %d\n", $1 + $4, $2 + $5, ($3 > $6 ? $3 : $6) }'
}

for batch in batch_ogg_to_mp3 batch_mixed; do
  declare -A wall=() cpu=() rss=()
  for ((r = 1; r <= rounds; r++)); do
    for jobs in 1 2 4; do
      read -r w c m < <("$batch" "$jobs")
      wall[$jobs]="${wall[$jobs]:-} $w"; cpu[$jobs]="${cpu[$jobs]:-} $c"; rss[$jobs]="${rss[$jobs]:-} $m"
    done
  done
  echo "== $batch ($rounds rounds; median of wall and CPU seconds; peak RSS of the process)"
  median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  base_wall="$(echo "${wall[1]}" | median)"; base_cpu="$(echo "${cpu[1]}" | median)"
  for jobs in 1 2 4; do
    w="$(echo "${wall[$jobs]}" | median)"; c="$(echo "${cpu[$jobs]}" | median)"
    m="$(echo "${rss[$jobs]}" | tr ' ' '\n' | sort -g | tail -1)"
    awk -v j="$jobs" -v w="$w" -v c="$c" -v m="$m" -v bw="$base_wall" -v bc="$base_cpu" 'BEGIN {
      printf "jobs %d: wall %6.2f s (%.2f x jobs 1, speed-up %.2f)  cpu %6.2f s (%+.1f %%)  peak %.1f MiB (%.1f MiB per job)\n",
             j, w, w / bw, bw / w, c, (c / bc - 1) * 100, m / 1024, m / 1024 / j }'
  done
  echo "   runs (wall): 1:${wall[1]}  2:${wall[2]}  4:${wall[4]}"
  unset wall cpu rss
done
