#!/usr/bin/env bash
# tarnwick-cli against the codec libraries' own command-line tools on the
# same 3-minute 44.1 kHz stereo file: WAV to MP3 against `lame -b 128`, MP3
# to WAV against `lame --decode` (both sides decode with LAME's hip
# decoder; the MP3 source is the CLI's own 128 kbps target), Ogg to WAV
# against `oggdec`, WAV to Opus against `opusenc --bitrate 128` and Opus
# (opusenc's file) to WAV against `opusdec --rate 48000 --no-dither` (both
# sides decode with libopusfile and write 16 bits without dither); FLAC at
# level 5 against `flac -5` on the 16-bit file and on a 96 kHz 24-bit one
# made from it, and FLAC to WAV against `flac -d` on the files `flac` made.
# CPU seconds (user + sys) and peak memory, median of paired runs (each
# round runs every command in turn, so load on the machine touches them
# alike). Needs `lame`, `oggdec`, `opusenc`, `opusdec` and `flac` (apt-get
# install lame vorbis-tools opus-tools flac).
#   bench/reference_bench.sh [BUILD_DIR] [ROUNDS]      (defaults: build, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
rounds="${2:-5}"
for tool in lame oggdec opusenc opusdec flac; do
  command -v "$tool" >/dev/null ||
    { echo "reference_bench: needs $tool (apt-get install lame vorbis-tools opus-tools flac)" >&2; exit 2; }
done
cmake --build "$build" -j2 --target tarnwick-cli jobs_source_maker >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/ogg" "$work/src/mixed" "$work/store" "$work/out"
"$build/jobs_source_maker" "$work/src" >/dev/null
cli="$PWD/$build/tarnwick-cli"
cli_run=("$cli" --store "$work/store" --jobs 1 --set DestOutputFolderOpt=399
         --set "DestSpecifiedFolder=$work/out" --set BrowseOutputFolder=0 --set TargetExistsOpt=22)
# The sources: a 16-bit stereo WAV and a 128 kbps joint-stereo MP3 of it.
mv "$work/src/mixed/wav1.wav" "$work/song.wav"
mv "$work/src/ogg/song1.ogg" "$work/song.ogg"
mp3_opts=(--set AutoDestMP3EncodingParam=0 --set MP3BitRate=128 --set MP3SampleRate=44100
          --set MP3ChannelMode=1 --set ID3TagOpt=2)
"${cli_run[@]}" --to mp3 "${mp3_opts[@]}" "$work/song.wav" >/dev/null
mv "$work/out/song.mp3" "$work/song.mp3"
opusenc --quiet --bitrate 128 "$work/song.wav" "$work/song.opus"
# A 96 kHz 24-bit stereo WAV of the same music, and FLAC files of both made
# by `flac` for the decoding rows.
wav24_opts=(--set AutoDestWAVEncodingParam=0 --set WAVBitsPerSample=24 --set WAVSampleRate=96000
            --set WAVChannelNum=2)
mkdir -p "$work/hi"
cp "$work/song.wav" "$work/hi/song96.wav"
"${cli_run[@]}" --to wav "${wav24_opts[@]}" "$work/hi/song96.wav" >/dev/null
mv "$work/out/song96.wav" "$work/song96.wav"
flac --silent -5 -f -o "$work/song.flac" "$work/song.wav"
flac --silent -5 -f -o "$work/song96.flac" "$work/song96.wav"
flac_opts=(--set FLACCompressionLevel=5 --set FLACID3TagOpt=2)

# Prints "cpu_seconds maxrss_kib" of one run of the command.
timed() {
  /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >/dev/null 2>&1
  awk '{ printf "%.3f %s\n", $1 + $2, $3 }' "$work/time"
}
declare -A cpu=() rss=()
runs=(cli_wav_to_mp3 lame_encode cli_mp3_to_wav lame_decode cli_ogg_to_wav oggdec
      cli_wav_to_opus opusenc cli_opus_to_wav opusdec
      cli_wav_to_flac flac_encode cli_wav96_to_flac flac_encode96
      cli_flac_to_wav flac_decode cli_flac96_to_wav flac_decode96)
for ((r = 1; r <= rounds; r++)); do
  for run in "${runs[@]}"; do
    case "$run" in
      cli_wav_to_mp3) out="$(timed "${cli_run[@]}" --to mp3 "${mp3_opts[@]}" "$work/song.wav")" ;;
      lame_encode) out="$(timed lame --quiet -b 128 "$work/song.wav" "$work/out/lame.mp3")" ;;
      cli_mp3_to_wav) out="$(timed "${cli_run[@]}" --to wav "$work/song.mp3")" ;;
      lame_decode) out="$(timed lame --quiet --decode "$work/song.mp3" "$work/out/lame.wav")" ;;
      cli_ogg_to_wav) out="$(timed "${cli_run[@]}" --to wav "$work/song.ogg")" ;;
      oggdec) out="$(timed oggdec --quiet -o "$work/out/oggdec.wav" "$work/song.ogg")" ;;
      cli_wav_to_opus) out="$(timed "${cli_run[@]}" --to opus --set OpusTagOpt=2 "$work/song.wav")" ;;
      opusenc) out="$(timed opusenc --quiet --bitrate 128 "$work/song.wav" "$work/out/ref.opus")" ;;
      cli_opus_to_wav) out="$(timed "${cli_run[@]}" --to wav "$work/song.opus")" ;;
      opusdec) out="$(timed opusdec --quiet --rate 48000 --no-dither "$work/song.opus" "$work/out/ref.wav")" ;;
      cli_wav_to_flac) out="$(timed "${cli_run[@]}" --to flac "${flac_opts[@]}" "$work/song.wav")" ;;
      flac_encode) out="$(timed flac --silent -5 -f -o "$work/out/tool.flac" "$work/song.wav")" ;;
      cli_wav96_to_flac)
        out="$(timed "${cli_run[@]}" --to flac "${flac_opts[@]}" "$work/song96.wav")" ;;
      flac_encode96)
        out="$(timed flac --silent -5 -f -o "$work/out/tool96.flac" "$work/song96.wav")" ;;
      cli_flac_to_wav) out="$(timed "${cli_run[@]}" --to wav "$work/song.flac")" ;;
      flac_decode) out="$(timed flac --silent -d -f -o "$work/out/tool.wav" "$work/song.flac")" ;;
      cli_flac96_to_wav)
        out="$(timed "${cli_run[@]}" --to wav "${wav24_opts[@]}" "$work/song96.flac")" ;;
      flac_decode96)
        out="$(timed flac --silent -d -f -o "$work/out/tool96.wav" "$work/song96.flac")" ;;
    esac
    read -r c m <<<"$out"
    cpu[$run]="${cpu[$run]:-} $c"; rss[$run]="${rss[$run]:-} $m"
  done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -1; }
echo "== 3-minute 44.1 kHz stereo file, $rounds rounds (median CPU seconds, peak RSS)"
for pair in "cli_wav_to_mp3 lame_encode WAV to MP3 vs lame -b 128" \
            "cli_mp3_to_wav lame_decode MP3 to WAV vs lame --decode" \
            "cli_ogg_to_wav oggdec Ogg to WAV vs oggdec" \
            "cli_wav_to_opus opusenc WAV to Opus vs opusenc --bitrate 128" \
            "cli_opus_to_wav opusdec Opus to WAV vs opusdec" \
            "cli_wav_to_flac flac_encode WAV to FLAC vs flac -5" \
            "cli_wav96_to_flac flac_encode96 96k/24 WAV to FLAC vs flac -5" \
            "cli_flac_to_wav flac_decode FLAC to WAV vs flac -d" \
            "cli_flac96_to_wav flac_decode96 96k/24 FLAC to WAV vs flac -d"; do
  read -r ours theirs label <<<"$pair"
  awk -v l="$label" -v a="$(echo "${cpu[$ours]}" | median)" -v b="$(echo "${cpu[$theirs]}" | median)" \
      -v ma="$(echo "${rss[$ours]}" | peak)" -v mb="$(echo "${rss[$theirs]}" | peak)" 'BEGIN {
    printf "%-32s cpu %.3f s vs %.3f s (%.3f x)  peak %.1f MiB vs %.1f MiB\n", l, a, b, a / b, ma / 1024, mb / 1024 }'
  echo "   runs: ours${cpu[$ours]}  theirs${cpu[$theirs]}"
done
