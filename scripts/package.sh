#!/usr/bin/env bash
# Builds the Debian package of the game: installs what is missing, builds into
# build/, then packs build/kuvo_<version>_<arch>.deb and prints its path.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
cd "$here/build"
cpack -G DEB >/dev/null
ls -1 "$PWD"/kuvo_*.deb
