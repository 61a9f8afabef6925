#!/usr/bin/env bash
# Builds the launcher and every test inside the Debian 13 root (scripts/trixie-root.sh: Qt 6.8,
# GCC 14) with the build's own warning flags, a warning failing the build, and runs the
# Wayland tests there: on a headless KWin 6.3 (Plasma 6.3's portal) and a headless GNOME 48.
# The build folder is inside the root, so the clone gets nothing owned by root.
#   test-trixie.sh [ctest arguments...]         (default: -L wayland)
#   test-trixie.sh --all [ctest arguments...]   the whole suite there, as scripts/test.sh runs
#       it on the machine: first adds to the root what scripts/install-deps.sh test installs
#       on Debian 13 (once, some minutes; the root's recipe stays as it is) and builds the
#       Windows program there as on a Debian 13 machine (scripts/build-windows.sh, with its Qt
#       for Windows from Debian 13's source, made once and kept in the root), which is tested
#       under Debian 13's wine
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${ZANDRELL_JOBS:-$(nproc)}
test_jobs=$((jobs < 4 ? jobs : 4))
started=$(date +%s)
"$root/scripts/trixie-root.sh" >/dev/null
build=/build/$(printf '%s' "$root" | sha256sum | cut -c1-12)
windows_build=
if [ "${1:-}" = "--all" ]; then
    shift
    windows_build=$build-windows
    "$root/scripts/trixie-root.sh" run "$root/scripts/install-deps.sh" test
    "$root/scripts/trixie-root.sh" run env ZANDRELL_JOBS="$jobs" \
        "$root/scripts/build-windows.sh" x86_64 "$windows_build"
elif [ $# -eq 0 ]; then
    set -- -L wayland
fi
"$root/scripts/trixie-root.sh" run bash -euo pipefail -c '
    source=$1 build=$2 jobs=$3 test_jobs=$4 windows_build=$5
    shift 5
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DZANDRELL_TRIXIE_TESTS=OFF \
        -DZANDRELL_WINDOWS_BUILD="$windows_build" >/dev/null
    cmake --build "$build" -j "$jobs"
    ctest --test-dir "$build" --output-on-failure -j "$test_jobs" "$@"
' test-trixie "$root" "$build" "$jobs" "$test_jobs" "$windows_build" "$@"
echo "test-trixie: done in $(($(date +%s) - started)) s" >&2
