#!/usr/bin/env bash
# Builds the Qt-free Windows hotkey code with mingw-w64 and runs its check under wine64:
#   check-win32.sh [work folder]
# wine runs on the X display, or without one on an Xvfb of its own (tests/support/with-x.sh).
# Prints "SKIPPED: ..." and succeeds when mingw-w64 or wine64 is not installed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
    # wine needs an X display: run on an Xvfb of our own.
    exec "$root/tests/support/with-x.sh" -- "$0" "$@"
fi

work=${1:-}
own_work=0
if [ -z "$work" ]; then
    work=$(mktemp -d)
    own_work=1
fi
mkdir -p "$work"
prefix=
cleanup() {
    if [ -n "$prefix" ]; then
        WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
        rm -rf "$prefix"
    fi
    [ "$own_work" = 0 ] || rm -rf "$work"
}
trap cleanup EXIT

first_command() { # candidates...: prints the first one that can be run
    local candidate
    for candidate in "$@"; do
        if command -v "$candidate" >/dev/null 2>&1; then
            echo "$candidate"
            return
        fi
    done
}

compiler=$(first_command x86_64-w64-mingw32-g++ x86_64-w64-mingw32-g++-win32 \
    x86_64-w64-mingw32-g++-posix)
if [ -z "$compiler" ]; then
    echo "SKIPPED: x86_64-w64-mingw32-g++ is not installed (apt-get install g++-mingw-w64-x86-64-win32)"
    exit 0
fi

flags=(-std=c++20 -O1 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror)
exe="$work/hotkey_win32_check.exe"
"$compiler" "${flags[@]}" -I"$root/desktop" \
    "$root/desktop/win32_hotkey.cpp" "$root/tests/hotkey_win32_check.cpp" \
    -static -o "$exe" -luser32
echo "compiled: $(basename "$exe") with $compiler"

# The Qt adapter needs Qt for Windows to be built; against this machine's Qt headers it can
# at least be checked for syntax and warnings as Windows code.
if pkg-config --exists Qt6Core 2>/dev/null; then
    qt_flags=$(pkg-config --cflags Qt6Core Qt6Network | sed 's/-I/-isystem /g')
    # shellcheck disable=SC2086
    "$compiler" "${flags[@]}" -fsyntax-only $qt_flags -I"$root/desktop" -I"$root/desktop/instance" \
        -I"$root/core" -I"$root/core/settings" -I"$root/core/system" -I"$root/core/build" \
        "$root/desktop/global_hotkey_win.cpp" "$root/desktop/global_hotkey.cpp" \
        "$root/desktop/instance/single_instance_win.cpp" "$root/desktop/autostart_win.cpp" \
        "$root/core/system/guarded_file_win.cpp"
    echo "syntax checked: global_hotkey_win.cpp, global_hotkey.cpp, single_instance_win.cpp," \
        "autostart_win.cpp and guarded_file_win.cpp as Windows code"
fi

# The launcher's own target is 32-bit Windows; such programs do not run under wine64 here, so
# the 32-bit build is only compiled, when that compiler is installed.
if command -v i686-w64-mingw32-g++ >/dev/null 2>&1; then
    i686-w64-mingw32-g++ "${flags[@]}" -I"$root/desktop" \
        "$root/desktop/win32_hotkey.cpp" "$root/tests/hotkey_win32_check.cpp" \
        -static -o "$work/hotkey_win32_check_32.exe" -luser32
    echo "compiled: hotkey_win32_check_32.exe with i686-w64-mingw32-g++ (32-bit, not run)"
else
    echo "not compiled for 32-bit Windows: i686-w64-mingw32-g++ is not installed"
fi

wine=$(first_command /usr/lib/wine/wine64 wine64)
if [ -z "$wine" ]; then
    echo "SKIPPED: wine64 is not installed, so the check was compiled but not run"
    exit 0
fi
prefix=$(mktemp -d)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
# A wine program that cannot run at all may still exit 0: judge by what it printed.
status=0
output=$(timeout 300 "$wine" "$exe" 2>&1 | tr -d '\r') || status=$?
printf '%s\n' "$output"
if printf '%s\n' "$output" | grep -qx 'RESULT OK' && [ "$status" = 0 ]; then
    echo "check-win32: passed under $("$wine" --version 2>/dev/null || echo wine)"
    exit 0
fi
echo "check-win32: FAILED (exit status $status)" >&2
exit 1
