#!/usr/bin/env bash
# Installs what is missing, builds, and runs the command-line front end on the given paths.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/tarnwick-cli "$@"
