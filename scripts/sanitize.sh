#!/usr/bin/env bash
# The sanitizer job: the whole project (benchmarks too, so this is CI's clang
# build as well) built with clang, AddressSanitizer and UBSan
# (KUVO_SANITIZE=address,undefined) and the fuzz targets in the same tree,
# then the tests that exercise the game's own code, then each fuzz target for
# a short while. Any finding fails the job; the only suppressions
# are the third-party leaks at exit named in tests/sanitizers/lsan.supp.
#   scripts/sanitize.sh [BUILD] [FUZZ_SECONDS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build="${1:-build-san}"
fuzz_seconds="${2:-10}"
jobs="$(nproc)"
# Left out, for time, not for findings: the memcheck rows (valgrind cannot
# run an ASan binary; ASan checks the same) and the tests that open windows
# on Xvfb (they drive the same code as the headless ones). Left out as not
# this build's to answer: which libraries the launcher loads (the
# instrumentation keeps every global of a unity batch, and what they reach,
# alive; the gcc job checks the launcher as it ships). As in the gcc job,
# each test binary (or shard of one) runs its tests in one process in a
# random order. Of the dancer-framing rows (one whole game per song, the
# same code over different songs) this build plays the first song and the
# tutorial; the other nine run the same code over other songs, in minutes
# of this build.
skip='*MemoryAtExit*:*WindowTest*:*GlRendererTest*:*GlUiTest*:*MyMusic*:*StartsWithoutTheWindowFontAndAudioDeviceLibraries*'
for song in 2 3 4 5 6 7 8 9 10; do skip+=":*DancerFramingTest.*/Song$song"; done
# -O1 and line tables only: what the sanitizers' reports need, at about
# half the compile time of a full debug build. Configured every time, so an
# older build folder gets today's list of skipped tests.
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DKUVO_SANITIZE=address,undefined -DKUVO_FUZZ=ON -DKUVO_WERROR="${KUVO_WERROR:-OFF}" \
  -DKUVO_TEST_SKIP="$skip" >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="abort_on_error=1:halt_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
# The suppressions name functions, so the reports need symbols: clang-14's
# symbolizer is installed under a versioned name only.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x /usr/bin/llvm-symbolizer-14 ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
fi
export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
bash "$here/scripts/fuzz.sh" "$build" "$fuzz_seconds"
