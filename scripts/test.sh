#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, each graphical test on a
# virtual X server (Xvfb) of its own.
#   test.sh              the whole suite, then the core and fault tests again under
#                        AddressSanitizer and UndefinedBehaviorSanitizer, then a short
#                        run of the settings reader's fuzz target
#   test.sh --sanitize   the whole suite under the sanitizers only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# The graphical tests each run an X server, a window manager and the launcher: more than a
# few at once starve one another on a busy machine.
test_jobs=$((jobs < 4 ? jobs : 4))

"$root/scripts/install-deps.sh" test

run_suite() { # build-dir ctest-args... ; extra cmake args come in $cmake_args
    local build=$1
    shift
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $cmake_args >/dev/null
    cmake --build "$build" -j "$jobs"
    ctest --test-dir "$build" --output-on-failure -j "$test_jobs" "$@"
}

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [ "${1:-}" = "--sanitize" ]; then
    cmake_args="-DZANDRELL_SANITIZE=ON" run_suite "$root/build-sanitize"
    exit
fi
cmake_args="" run_suite "$root/build-test"
cmake_args="-DZANDRELL_SANITIZE=ON" run_suite "$root/build-sanitize" -L 'core|fault'
"$root/scripts/fuzz.sh" --brief
