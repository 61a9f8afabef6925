#!/usr/bin/env bash
# support/with-x.sh --wm on a busy machine, where openbox is slow to start: the command runs
# only once openbox manages new windows, so that its first window gets the focus, as every
# test of the windows expects.
#   ui_late_window_manager_test.sh WITH_X
set -euo pipefail
with_x=$1
openbox=$(command -v openbox) || { echo "openbox is missing (scripts/install-deps.sh test)" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# An openbox that starts later than a probe window and the command's first window can be
# mapped.
cat >"$dir/openbox" <<END
#!/bin/sh
sleep 2
exec "$openbox" "\$@"
END
chmod +x "$dir/openbox"

# shellcheck disable=SC2016 # the command's own variables
PATH="$dir:$PATH" "$with_x" --wm -- bash -euo pipefail -c '
    xmessage -name zandrell-first-window "the first window" >/dev/null 2>&1 &
    trap "kill $!" EXIT
    for _ in $(seq 1 400); do
        window=$(xdotool search --onlyvisible --classname zandrell-first-window 2>/dev/null |
            head -n 1 || true)
        [ -n "$window" ] && [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$window" ] &&
            exit 0
        sleep 0.05
    done
    echo "the first window never got the focus: the command ran before openbox managed windows" >&2
    exit 1
'
