#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game. Extra arguments go
# to kuvo (for example: bash scripts/play.sh --song 3).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
exec "$here/build/kuvo" "$@"
