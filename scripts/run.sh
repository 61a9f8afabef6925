#!/usr/bin/env bash
# Installs what is missing, builds the launcher and starts it. A first run lays an empty
# settings file beside the executable; an existing one is kept as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/install-deps.sh" run
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release

cfg="$build/bcc.cfg"
if [ ! -e "$cfg" ]; then
    # Three empty compiler paths, an empty source path, no compiler chosen yet.
    printf '\r\n\r\n\r\n\r\n0\r\n' > "$cfg"
    echo "Made a new settings file: $cfg"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set)."
    echo "Starting the launcher on a virtual X display instead; it runs until you press Ctrl+C."
    exec "$root/tests/support/with-x.sh" -- "$build/zandrell"
fi
exec "$build/zandrell"
