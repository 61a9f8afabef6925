#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, each graphical test on a
# virtual X server (Xvfb) of its own. The builds are the CMake presets of CMakePresets.json.
# The Windows program is built too (the first time with its Qt for Windows, which is then
# kept in ~/.cache/zandrell; scripts/build-windows.sh) and tested under wine.
# The keys are also tested on Debian 13's desktops (KWin 6.3, GNOME 48): the ctest test
# trixie_desktops (label trixie, scripts/test-trixie.sh) builds the launcher in a Debian 13
# root, made the first time with debootstrap and then kept in ~/.cache/zandrell too.
#   test.sh              the whole suite, then the core and fault tests again under
#                        AddressSanitizer and UndefinedBehaviorSanitizer, then a short
#                        run of the settings reader's fuzz target
#   test.sh --sanitize   the whole suite under the sanitizers only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
# The graphical tests each run an X server, a window manager and the launcher: more than a
# few at once starve one another on a busy machine.
test_jobs=$((jobs < 4 ? jobs : 4))

"$root/scripts/install-deps.sh" test

run_suite() { # configure-preset build-preset test-preset [cmake configure arguments...]
    local configure=$1 build=$2 test=$3
    shift 3
    cmake --preset "$configure" "$@" >/dev/null
    cmake --build --preset "$build" -j "$jobs"
    ctest --preset "$test" -j "$test_jobs"
}

if [ "${1:-}" = "--sanitize" ]; then
    run_suite sanitize sanitize sanitize
    exit
fi
"$root/scripts/build-windows.sh" x86_64 "$root/build-windows"
run_suite default default default -DZANDRELL_WINDOWS_BUILD="$root/build-windows"
run_suite sanitize sanitize-core-fault sanitize-core-fault
"$root/scripts/fuzz.sh" --brief
