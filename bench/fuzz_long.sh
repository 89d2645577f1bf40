#!/usr/bin/env bash
# The long fuzzing run (CI runs each target for seconds only): every fuzz
# target of the sanitizer build for SECONDS (default 600). Crashes are kept in
# BUILD/fuzz/crashes/<target>/; each one found becomes a test row.
#   bench/fuzz_long.sh [BUILD] [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-san}"
[ -f "$build/build.ninja" ] || { echo "configure $build first (scripts/sanitize.sh does)" >&2; exit 2; }
cmake --build "$build" -j "$(nproc)"
exec bash "$here/scripts/fuzz.sh" "$build" "${2:-600}"
