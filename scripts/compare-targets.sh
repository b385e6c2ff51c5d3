#!/usr/bin/env bash
# Shows that a change of the engine changed no output byte: builds
# tarnwick-cli at OLD_REV and at NEW_REV (default HEAD), converts the same
# sources with both to every target with automatic and manual options, and
# compares the target trees byte for byte, the standard output and error and
# the exit status. Ogg targets are compared with the stream serial and page
# checksums blanked, because the writer draws a random serial per file.
#
#   scripts/compare-targets.sh OLD_REV [NEW_REV]
#
# Prints one line per case and "N passed, M failed"; exits 1 on any
# difference, 2 on bad usage or a failed build. Sources come from
# bench/make_compare_sources.cpp and the WAV fixtures of this checkout.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 OLD_REV [NEW_REV]" >&2
  exit 2
fi
repo="$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)"
old_rev="$(git -C "$repo" rev-parse --verify --quiet "$1^{commit}")" ||
  { echo "not a revision: $1" >&2; exit 2; }
new_rev="$(git -C "$repo" rev-parse --verify --quiet "${2:-HEAD}^{commit}")" ||
  { echo "not a revision: ${2:-HEAD}" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-compare.XXXXXX")"
cleanup() {
  for side in old new; do
    if [ -d "$work/$side-src" ]; then
      git -C "$repo" worktree remove --force "$work/$side-src" >/dev/null 2>&1 || true
    fi
  done
  git -C "$repo" worktree prune >/dev/null 2>&1 || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# build SIDE REV TARGET...: a detached worktree of REV and its own build.
build() {
  local side="$1" rev="$2"
  shift 2
  local src="$work/$side-src" dir="$work/$side-build" log="$work/$side-build.log"
  echo "building $side ($(git -C "$repo" log -1 --format='%h %s' "$rev"))"
  git -C "$repo" worktree add --detach "$src" "$rev" >"$log" 2>&1
  local target
  if ! cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF \
         -DTARNWICK_BENCH=OFF -DTARNWICK_APP=OFF >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "configuring $side failed" >&2
    exit 2
  fi
  for target in "$@"; do
    if ! cmake --build "$dir" --target "$target" -j2 >>"$log" 2>&1; then
      tail -n 30 "$log" >&2
      echo "building $target of $side failed" >&2
      exit 2
    fi
  done
}

build old "$old_rev" tarnwick-cli
# The source maker and the Ogg blanker come from NEW_REV when it has them,
# otherwise from this checkout in a build of their own.
helpers=(compare_source_maker ogg_serial_blanker)
if git -C "$repo" cat-file -e "$new_rev:bench/make_compare_sources.cpp" 2>/dev/null; then
  build new "$new_rev" tarnwick-cli "${helpers[@]}"
  tools="$work/new-build"
  fixtures="$work/new-src/tests/formats/fixtures/wav"
else
  build new "$new_rev" tarnwick-cli
  echo "building the source maker from $repo"
  cmake -S "$repo" -B "$work/tools-build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF -DTARNWICK_APP=OFF >"$work/tools.log" 2>&1
  for target in "${helpers[@]}"; do
    cmake --build "$work/tools-build" --target "$target" -j2 >>"$work/tools.log" 2>&1 ||
      { tail -n 30 "$work/tools.log" >&2; exit 2; }
  done
  tools="$work/tools-build"
  fixtures="$repo/tests/formats/fixtures/wav"
fi

# The sources: generated ones, and the small committed WAV fixtures (other
# sample widths, 6 channels, sox's own ADPCM and GSM encodes).
sources="$work/sources"
"$tools/compare_source_maker" "$sources"
for f in "$fixtures"/*.wav; do cp "$f" "$sources/fixture_$(basename "$f")"; done
mapfile -t files < <(cd "$sources" && find . -type f -printf "%f\n" | sort)
chmod -R a-w "$sources"

# Option sets: NAME TARGET SETTINGS...
option_sets=(
  "ogg-auto|ogg|AutoDestOGGEncodingParam=1"
  "ogg-manual|ogg|AutoDestOGGEncodingParam=0 OGGBitRate=64000 OGGSampleRate=22050 OGGChannels=1 AmplifyOGG=1 AmplifyOGGCoeff=70"
  "ogg-manual2|ogg|AutoDestOGGEncodingParam=0 OGGBitRate=160000 OGGSampleRate=48000 OGGChannels=2 OGGID3TagOpt=2"
  "mp3-auto|mp3|AutoDestMP3EncodingParam=1"
  "mp3-manual|mp3|AutoDestMP3EncodingParam=0 MP3BitRate=96 MP3SampleRate=22050 MP3ChannelMode=3 AmplifyMP3=1 AmplifyMP3Coeff=200"
  "mp3-manual2|mp3|AutoDestMP3EncodingParam=0 MP3BitRate=192 MP3SampleRate=48000 MP3ChannelMode=0 ID3TagOpt=2"
  "wav-auto|wav|AutoDestWAVEncodingParam=1"
  "wav-manual|wav|AutoDestWAVEncodingParam=0 WAVSampleRate=22050 WAVChannelNum=1 WAVBitsPerSample=8 AmplifyWAV=1 AmplifyWAVCoeff=150"
  "wav-manual2|wav|AutoDestWAVEncodingParam=0 WAVSampleRate=8000 WAVChannelNum=2 WAVBitsPerSample=16"
  "wav-manual24|wav|AutoDestWAVEncodingParam=0 WAVSampleRate=48000 WAVChannelNum=1 WAVBitsPerSample=24"
  "wav-float|wav|AutoDestWAVEncodingParam=0 WAVSampleRate=44100 WAVChannelNum=2 WAVBitsPerSample=32"
  "wav-unmixed|wav|AutoDestWAVEncodingParam=1 MixSurroundDown=0"
)

# run SIDE CASE ARGS...: one run of SIDE's program with a fresh store and an
# empty output folder, both at the same paths for either side; keeps its
# stdout, stderr, exit status and output tree (Ogg files blanked) under
# results/SIDE/CASE.
run() {
  local side="$1" case="$2"
  shift 2
  local keep="$work/results/$side/$case" status=0
  rm -rf "$work/run"
  mkdir -p "$work/run/store" "$work/run/out" "$keep"
  (cd "$work/run" && "$work/$side-build/tarnwick-cli" --store "$work/run/store" \
     --set DestOutputFolderOpt=399 --set "DestSpecifiedFolder=$work/run/out" "$@" \
     </dev/null >"$keep/stdout" 2>"$keep/stderr") || status=$?
  echo "$status" >"$keep/status"
  local f
  while IFS= read -r -d '' f; do
    "$tools/ogg_serial_blanker" "$f" "$f.blanked" && mv "$f.blanked" "$f"
  done < <(find "$work/run/out" -type f -name '*.ogg' -print0)
  mv "$work/run/out" "$keep/out"
}

# same CASE: compares both sides' results; prints why they differ.
same() {
  local a="$work/results/old/$1" b="$work/results/new/$1" what f
  for what in status stdout stderr; do
    cmp -s "$a/$what" "$b/$what" || { echo "$what differs"; return 1; }
  done
  if ! diff <(cd "$a/out" && find . | sort) <(cd "$b/out" && find . | sort) >/dev/null; then
    echo "the target files differ in name or number"
    return 1
  fi
  while IFS= read -r f; do
    cmp -s "$a/out/$f" "$b/out/$f" || { echo "$f differs"; return 1; }
  done < <(cd "$a/out" && find . -type f | sort)
}

cases=("list|")
for set in "${option_sets[@]}"; do
  for f in "${files[@]}"; do cases+=("${set%%|*}/$f|$set"); done
done

echo "converting ${#files[@]} sources in $((${#cases[@]})) cases with each build"
for side in old new; do
  for c in "${cases[@]}"; do
    name="${c%%|*}"
    if [ "$name" = list ]; then
      run "$side" list "$sources"
      continue
    fi
    IFS='|' read -r _ target settings <<<"${c#*|}"
    args=(--to "$target")
    for s in $settings; do args+=(--set "$s"); done
    run "$side" "$name" "${args[@]}" "$sources/${name#*/}"
  done
done

passed=0
failed=0
for c in "${cases[@]}"; do
  name="${c%%|*}"
  keep="$work/results/new/$name"
  detail="exit $(cat "$keep/status"), $(find "$keep/out" -type f | wc -l) file(s)"
  if why="$(same "$name")"; then
    printf 'same       %-48s %s\n' "$name" "$detail"
    passed=$((passed + 1))
  else
    printf 'DIFFERENT  %-48s %s\n' "$name" "$why"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
