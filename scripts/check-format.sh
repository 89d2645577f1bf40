#!/usr/bin/env bash
# Checks that the tracked C++ sources follow .clang-format (clang-format-14,
# the version CI has: another version formats some constructs differently).
#   scripts/check-format.sh          lists the files that are not formatted, exit 1 if any
#   scripts/check-format.sh --fix    formats them in place
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
fix=0
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *) echo "usage: scripts/check-format.sh [--fix]" >&2; exit 2 ;;
esac
format="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format is not installed (Debian package clang-format-14)" >&2
  exit 2
fi

mapfile -d '' files < <(git ls-files -z -- 'app/*.cpp' 'app/*.h' 'engine/*.cpp' 'engine/*.h' 'src/*.cpp' 'src/*.h' \
  'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'tools/*.h')
if [ "$fix" = 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 50 -P "$(nproc)" "$format" -i --style=file
  exit 0
fi
# One clang-format per batch of files; a file is unformatted when its
# formatted text differs from what is in the tree.
unformatted="$(printf '%s\0' "${files[@]}" | xargs -0 -r -n 20 -P "$(nproc)" sh -c '
  for f in "$@"; do "$0" --style=file "$f" | cmp -s - "$f" || echo "$f"; done' "$format" | sort)"
if [ -n "$unformatted" ]; then
  echo "check-format: these files are not formatted (scripts/check-format.sh --fix formats them):" >&2
  echo "$unformatted" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted" >&2
