#!/usr/bin/env bash
# Builds the launcher for release (the "release" preset, in build/) and makes its Debian
# package there:
#   package.sh
# Install it with: sudo apt install ./build/zandrell_1.0_amd64.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh" package
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release
(cd build && cpack -G DEB)
echo "Made: $(ls "$root"/build/zandrell_*.deb)"
