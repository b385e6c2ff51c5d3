#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the release
# build, then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (with the fuzz corpus replay), then the engine
# and command-line tests under ThreadSanitizer (rows convert side by side).
# TARNWICK_QUICK=1 skips the sanitizer passes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"

scripts/build.sh
ctest --test-dir build --output-on-failure -j"$jobs"

if [ "${TARNWICK_QUICK:-0}" != 1 ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_WERROR=ON \
        -DTARNWICK_SANITIZE=ON -DTARNWICK_BENCH=OFF >/dev/null
  cmake --build build-sanitize -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp" \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

  # ThreadSanitizer: only the programs that run rows on several threads.
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_WERROR=ON \
        -DTARNWICK_TSAN=ON -DTARNWICK_APP=OFF -DTARNWICK_BENCH=OFF >/dev/null
  cmake --build build-tsan -j"$jobs" --target test_engine test_cli tarnwick-cli
  export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
  # A kernel with wide address randomisation breaks the sanitizer's memory
  # layout; without randomisation it always fits.
  tsan_run=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then tsan_run=(setarch "$(uname -m)" -R); fi
  for program in test_engine test_cli; do
    "${tsan_run[@]}" "build-tsan/$program" --gtest_brief=1
  done
fi
