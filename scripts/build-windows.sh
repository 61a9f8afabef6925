#!/usr/bin/env bash
# Builds the launcher for Windows on this Debian machine: a static Qt for mingw-w64 (made
# once and kept outside the clone by scripts/build-qt-mingw.sh), then one zandrell.exe that
# needs only Windows' own DLLs, and the zip a Windows user takes (zandrell.exe, bcc.cfg,
# README.txt), with an installer when NSIS is installed. The tests run on Linux (under wine):
# none is built for Windows.
#   build-windows.sh [x86_64|i686] [build folder]     (default: x86_64, build-windows)
# ZANDRELL_JOBS sets the parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-x86_64}
case "$arch" in
    x86_64) build=${2:-$root/build-windows} ;;
    i686) build=${2:-$root/build-windows-i686} ;;
    *) echo "usage: $0 [x86_64|i686] [build folder]" >&2; exit 2 ;;
esac
jobs=${ZANDRELL_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh" "windows-$arch"
qt=$(ZANDRELL_JOBS=$jobs "$root/scripts/build-qt-mingw.sh" "$arch" | tail -n 1)

# Qt's toolchain file finds the mingw Qt and the host's tools; it loads ours for the compiler.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" -DZANDRELL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
(cd "$build" && cpack -G ZIP >/dev/null)
if command -v makensis >/dev/null 2>&1; then
    makensis -V2 -DVERSION=1.0 -DARCH="$arch" -DBUILD="$build" -DSOURCE="$root" \
        -DOUTFILE="$build/package/zandrell-1.0-windows-$arch-setup.exe" \
        "$root/packaging/zandrell.nsi"
fi
echo "build-windows: $build/zandrell.exe ($(stat -c %s "$build/zandrell.exe") bytes)"
ls "$build"/package/zandrell-* | sed 's/^/build-windows: /'
