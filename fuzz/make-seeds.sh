#!/usr/bin/env bash
# Regenerates the seed corpora under fuzz/corpus/ from the program's own
# writers, the codec libraries and the WAV fixtures. Needs a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target fuzz_seed_maker >/dev/null
build/fuzz_seed_maker fuzz/corpus tests/formats/fixtures/wav
find fuzz/corpus -type f | sort | xargs ls -l | awk '{print $5, $9}'
