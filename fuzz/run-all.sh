#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS seconds
# on a copy of its seed corpus, then prints executions, coverage and
# findings per target. Crashes and hangs land in fuzz/findings/<target>/.
set -euo pipefail
# Usage: fuzz/run-all.sh SECONDS [TARGET...]   (default: every target)
seconds="${1:?usage: fuzz/run-all.sh SECONDS [TARGET...]}"
shift
cd "$(dirname "$0")/.."
TARNWICK_SANITIZE=1 scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWICK_FUZZ=ON -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF >/dev/null
if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then cmake --build build-fuzz -j"$(nproc)" >/dev/null; fi

printf '%-14s %12s %8s %8s %s\n' target executions cov ft findings
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do n="$(basename "$src" .cpp)"; targets+=("${n%_fuzz}"); done
fi
for target in "${targets[@]}"; do
  name="${target}_fuzz"
  work="fuzz/corpus-run/$target"
  findings="fuzz/findings/$target"
  mkdir -p "$work" "$findings"
  cp -n fuzz/corpus/"$target"/* "$work"/ 2>/dev/null || true
  mkdir -p fuzz/logs
  log="fuzz/logs/$target.log"
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp" "build-fuzz/$name" "$work" -dict=fuzz/audio.dict \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1 || true
  execs="$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')"
  cov="$(grep -E '^#[0-9]+' "$log" | tail -n1 | sed -n 's/.*cov: \([0-9]*\).*/\1/p')"
  ft="$(grep -E '^#[0-9]+' "$log" | tail -n1 | sed -n 's/.*ft: \([0-9]*\).*/\1/p')"
  count="$(find "$findings" -type f | wc -l)"
  printf '%-14s %12s %8s %8s %s\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$count"
done
