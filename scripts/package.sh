#!/usr/bin/env bash
# Builds the launcher for release and makes its Debian package in build-package/:
#   package.sh
# Install it with: sudo apt install ./build-package/zandrell_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-package"

"$root/scripts/install-deps.sh" package
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANDRELL_TESTS=OFF >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB)
echo "Made: $(ls "$build"/zandrell_*.deb)"
