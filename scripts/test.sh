#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the release
# build, then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (with the fuzz corpus replay).
# TARNWICK_QUICK=1 skips the sanitizer pass.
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
fi
