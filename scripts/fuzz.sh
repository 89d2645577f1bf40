#!/usr/bin/env bash
# Runs every fuzz target of a KUVO_FUZZ=ON build for SECONDS each (default
# 10), starting from seed corpora gathered from the test data and the
# shipped content. A crash stops the run with status 1; its input is kept in
# BUILD/fuzz/crashes/<target>/ to become a test row.
#   scripts/fuzz.sh [BUILD] [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build-san}" && pwd)"
seconds="${2:-10}"
work="$build/fuzz"
mkdir -p "$work"
# The suppressions name functions, so the reports need symbols: clang-14's
# symbolizer is installed under a versioned name only.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x /usr/bin/llvm-symbolizer-14 ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
fi
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

seed() {  # seed TARGET FILE...: copies the files that exist into the target's corpus
  local target="$1"
  shift
  mkdir -p "$work/seeds/$target"
  for f in "$@"; do [ -f "$f" ] && cp "$f" "$work/seeds/$target/" || true; done
}

gen="$build/generated"
seed steps "$here"/tests/e2e/data/*.steps
seed analysis "$here"/tests/game/analysis/data/*.json "$here"/tests/game/flow/data/Camera/*.json \
  "$here"/tests/game/gameplay/data/Camera/*.json
seed lua "$here"/content/hotupdate/scripts/*.lua
seed manifest
printf '%s' '{"bundles":{"song01.data":["common.data"],"common.data":[]}}' >"$work/seeds/manifest/two.json"
printf '%s' '{"bundles":{}}' >"$work/seeds/manifest/empty.json"
# A published update: its version file and bundles, made by the publisher's tool.
rm -rf "$work/published" "$work/content"
mkdir -p "$work/content/song01"
printf 'hello' >"$work/content/song01/motd.txt"
head -c 20000 "$gen/Resources/Music/NeonRunner.ogg" >"$work/content/song01/song01.ogg" 2>/dev/null || true
if "$build/kuvo-pack" build --out "$work/published" --url http://127.0.0.1/ --version-num 1 \
  --content "$work/content" >/dev/null 2>&1; then
  seed version "$work/published/version.txt"
  seed bundle "$work/published"/*.data "$work/published/StreamingAssets"
fi
# A first start gives a settings file and a recorded replay.
rm -rf "$work/player"
if timeout 120 "$build/kuvo" --headless --data-dir "$work/player" --song 1 --autoplay --seconds 2 \
  --record "$work/replay.json" >/dev/null 2>&1; then
  seed settings "$work/player/settings.json"
  seed replay "$work/replay.json"
fi
mkdir -p "$work/seeds/settings" "$work/seeds/replay"
printf '%s' '{"ints":{"GuidePlay":1},"floats":{"MusicVolume":0.5},"strings":{"Language":"en"}}' \
  >"$work/seeds/settings/minimal.json"
# Audio headers: the start of each shipped format.
mkdir -p "$work/seeds/audio"
for f in "$gen"/Resources/Music/*.ogg; do
  [ -f "$f" ] && head -c 16384 "$f" >"$work/seeds/audio/$(basename "$f").head"
done
python3 - "$work/seeds/audio/click.wav" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000)
    w.writeframes(b"".join(struct.pack("<h", 8000 if i % 400 < 20 else 0) for i in range(4000)))
PY

status=0
for exe in "$build"/tests/fuzz/fuzz_*; do
  target="$(basename "$exe")"
  name="${target#fuzz_}"
  mkdir -p "$work/corpus/$name" "$work/crashes/$name" "$work/seeds/$name"
  echo "fuzz: $target for ${seconds}s" >&2
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$work/crashes/$name/" -print_final_stats=1 \
    "$work/corpus/$name" "$work/seeds/$name" >"$work/$name.log" 2>&1; then
    echo "fuzz: $target found a crash (input in $work/crashes/$name/):" >&2
    tail -n 40 "$work/$name.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|cov:" "$work/$name.log" | tail -n 2 >&2 || true
  fi
done
exit "$status"
