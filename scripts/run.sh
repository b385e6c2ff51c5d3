#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program with the
# given paths added to its list as a drop would add them.
set -euo pipefail
# Paths are taken relative to the caller's folder, before the cd below.
args=()
for arg in "$@"; do
  case "$arg" in
    /* | -*) args+=("$arg") ;;
    *) args+=("$PWD/$arg") ;;
  esac
done
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/tarnwick "${args[@]+"${args[@]}"}"
