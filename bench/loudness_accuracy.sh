#!/usr/bin/env bash
# Loudness figures of tarnwick-cli (Loudness=1: the ReplayGain tags of its
# Ogg Vorbis and MP3 targets, whose encoders take the sources' own samples)
# side by side with `loudgain` and FFmpeg's `ebur128` filter on the same
# sources, track and album: integrated loudness (LUFS) and true peak (dBTP).
# The sources are made here with FFmpeg's generators: an album of three
# 44.1 kHz stereo files (a tone, pink noise, a chirp with a quiet passage)
# and two singles (a mono chirp, 48 kHz 24-bit pink noise). FFmpeg's album
# figures are those of the album's files joined into one. Fails when any
# figure is more than 0.1 LU or 0.1 dB from either tool's.
# Needs `loudgain` and `ffmpeg` (apt-get install loudgain ffmpeg).
#   bench/loudness_accuracy.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
for tool in loudgain ffmpeg ffprobe; do
  command -v "$tool" >/dev/null ||
    { echo "loudness_accuracy: needs $tool (apt-get install loudgain ffmpeg)" >&2; exit 2; }
done
cmake --build "$build" -j2 --target tarnwick-cli >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/album" "$work/single" "$work/store"
gen() {  # gen FILE FILTER RATE CODEC [ALBUM]
  ffmpeg -v error -y -f lavfi -i "$2" -ar "$3" -c:a "$4" ${5:+-metadata "album=$5"} "$1"
}
gen "$work/album/1-tone.wav" "sine=f=997:r=44100:d=20,volume=0.5,aformat=channel_layouts=stereo" 44100 pcm_s16le "Test Album"
gen "$work/album/2-pink.wav" "anoisesrc=c=pink:r=44100:a=0.5:d=30,aformat=channel_layouts=stereo" 44100 pcm_s16le "Test Album"
gen "$work/album/3-chirp.wav" "aevalsrc='0.3*sin(2*PI*(100+200*t)*t)*if(between(t,8,12),0.05,1)|0.5*sin(2*PI*(300+50*t)*t)':s=44100:d=18" 44100 pcm_s16le "Test Album"
gen "$work/single/4-mono.wav" "aevalsrc='0.8*sin(2*PI*(50+300*t)*t)':s=44100:d=12" 44100 pcm_s16le ""
gen "$work/single/5-pink48.wav" "anoisesrc=c=pink:r=48000:a=0.6:d=15,aformat=channel_layouts=stereo" 48000 pcm_s24le ""

cli=("$PWD/$build/tarnwick-cli" --store "$work/store" --set Loudness=1 --set BrowseOutputFolder=0
     --set TargetExistsOpt=22)
"${cli[@]}" --to ogg "$work/album" "$work/single" >/dev/null
"${cli[@]}" --to mp3 "$work/album" "$work/single" >/dev/null

# ours FILE KEY: -18 - gain (LUFS) or the peak in dBTP, from a target's tag.
ours() {
  local v
  v="$(ffprobe -v error -show_entries format_tags:stream_tags -of default=nw=1 "$1" |
       awk -F= -v k="$2" 'toupper($1) == "TAG:" k { print $2; exit }')"
  case "$2" in
    *GAIN) awk -v g="${v% dB}" 'BEGIN { printf "%.2f", -18 - g }' ;;
    *PEAK) awk -v p="$v" 'BEGIN { printf "%.2f", 20 * log(p) / log(10) }' ;;
  esac
}
# ffm FILE...: "I peak_dBTP" of the files joined, from the filter's last frame.
ffm() {
  local inputs=() n=0 chain=""
  for f in "$@"; do inputs+=(-i "$f"); chain+="[$n:a]"; n=$((n + 1)); done
  ffmpeg -v error -nostats "${inputs[@]}" -filter_complex \
    "${chain}concat=n=$n:v=0:a=1,ebur128=peak=true:metadata=1,ametadata=mode=print:file=$work/meta" \
    -f null - 2>/dev/null
  awk -F= '/lavfi.r128.I=/ { i = $2 } /lavfi.r128.true_peak=/ { p = $2 }
           END { printf "%.2f %.2f", i, 20 * log(p) / log(10) }' "$work/meta"
}
# loudgain's -O table: file, loudness, range, true peak (linear), ...
lg_table() { loudgain -q -O "$@" 2>/dev/null | tail -n +2; }
lg() { awk -F'\t' -v f="$1" '$1 == f { printf "%.2f %.2f", $2 + 0, 20 * log($4) / log(10) }'; }

worst=0
note() {  # note LABEL OURS_I OURS_P LG_I LG_P FF_I FF_P: keeps the largest difference
  worst="$(awk -v w="$worst" -v a="$2" -v b="$3" -v c="$4" -v d="$5" -v e="$6" -v f="$7" 'function abs(x) { return x < 0 ? -x : x }
    BEGIN { m = w; split(abs(a - c) " " abs(a - e) " " abs(b - d) " " abs(b - f), v, " ");
            for (k in v) if (v[k] > m) m = v[k]; print m }')"
}
echo "== integrated loudness (LUFS) and true peak (dBTP): ours (Ogg tags), loudgain, ffmpeg ebur128"
printf "%-16s %8s %8s %8s   %8s %8s %8s\n" file I:ours I:loudg I:ffmpeg TP:ours TP:loudg TP:ffmpeg
album_table="$(lg_table -a "$work"/album/*.wav)"
for f in "$work"/album/*.wav "$work"/single/*.wav; do
  base="${f%.wav}"
  if [[ "$f" == */album/* ]]; then table="$album_table"; else table="$(lg_table "$f")"; fi
  read -r li lp <<<"$(echo "$table" | lg "$f")"
  read -r fi_ fp <<<"$(ffm "$f")"
  note "$f" "$(ours "$base.ogg" REPLAYGAIN_TRACK_GAIN)" "$(ours "$base.ogg" REPLAYGAIN_TRACK_PEAK)" \
      "$li" "$lp" "$fi_" "$fp"
  printf "%-16s %8s %8s %8s   %8s %8s %8s\n" "$(basename "$f")" \
    "$(ours "$base.ogg" REPLAYGAIN_TRACK_GAIN)" "$li" "$fi_" "$(ours "$base.ogg" REPLAYGAIN_TRACK_PEAK)" "$lp" "$fp"
  mp3_i="$(ours "$base.mp3" REPLAYGAIN_TRACK_GAIN)"
  [ "$mp3_i" = "$(ours "$base.ogg" REPLAYGAIN_TRACK_GAIN)" ] || { echo "MP3 tags differ: $mp3_i" >&2; worst=9; }
done
read -r li lp <<<"$(echo "$album_table" | lg Album)"
read -r fi_ fp <<<"$(ffm "$work"/album/*.wav)"
first="$work/album/1-tone"
oi="$(ours "$first.ogg" REPLAYGAIN_ALBUM_GAIN)"; op="$(ours "$first.ogg" REPLAYGAIN_ALBUM_PEAK)"
printf "%-16s %8s %8s %8s   %8s %8s %8s\n" "album" "$oi" "$li" "$fi_" "$op" "$lp" "$fp"
note album "$oi" "$op" "$li" "$lp" "$fi_" "$fp"
echo "largest difference: $worst (limit 0.1)"
awk -v w="$worst" 'BEGIN { exit !(w <= 0.1) }'
