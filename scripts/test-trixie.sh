#!/usr/bin/env bash
# Builds the launcher and every test inside the Debian 13 root (scripts/trixie-root.sh: Qt 6.8,
# GCC 14) with the build's own warning flags, a warning failing the build, and runs the
# Wayland tests there: on a headless KWin 6.3 (Plasma 6.3's portal) and a headless GNOME 48.
# The build folder is inside the root, so the clone gets nothing owned by root.
#   test-trixie.sh [ctest arguments...]   (default: -L wayland)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${ZANDRELL_JOBS:-$(nproc)}
test_jobs=$((jobs < 4 ? jobs : 4))
started=$(date +%s)
"$root/scripts/trixie-root.sh" >/dev/null
[ $# -gt 0 ] || set -- -L wayland
build=/build/$(printf '%s' "$root" | sha256sum | cut -c1-12)
"$root/scripts/trixie-root.sh" run bash -euo pipefail -c '
    source=$1 build=$2 jobs=$3 test_jobs=$4
    shift 4
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DZANDRELL_TRIXIE_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$jobs"
    ctest --test-dir "$build" --output-on-failure -j "$test_jobs" "$@"
' test-trixie "$root" "$build" "$jobs" "$test_jobs" "$@"
echo "test-trixie: done in $(($(date +%s) - started)) s" >&2
