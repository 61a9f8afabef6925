#!/usr/bin/env bash
# The build command's cost, whole process, side by side with `zandrell --version`: with a
# launcher running (the command only forwards the build to it), and without one (the command
# builds by itself). The compiler is a program that ends at once, so what is measured is the
# command. Prints a table of medians over RUNS alternating rounds.
#   bench-command.sh [RUNS] [--launcher PATH]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/bench-common.sh"
runs=200
launcher=
while [ $# -gt 0 ]; do
    case "$1" in
        --launcher) launcher=$(realpath "$2"); shift ;;
        [0-9]*) runs=$1 ;;
        *) echo "usage: $0 [RUNS] [--launcher PATH]" >&2; exit 2 ;;
    esac
    shift
done
if [ -z "$launcher" ]; then
    launcher=$(bench_release_launcher "$root")
fi


mkdir -p "$work/app" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
cp "$launcher" "$work/app/zandrell"
cp /bin/true "$work/blitzcc"
echo 'Print 1' >"$work/main.bb"
printf '%s\n\n\n%s\n1\n' "$work/blitzcc" "$work/main.bb" >"$work/app/bcc.cfg"
z="$work/app/zandrell"

# Medians, in microseconds, of each command over the rounds, taken in turn.
measure() { # label command...
    local out="$work/times-$1"
    shift
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(((end - start) / 1000)) >>"$out"
}
median() { sort -n "$work/times-$1" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

rounds() { # prefix
    rm -f "$work"/times-*
    for _ in $(seq "$runs"); do
        measure version "$z" --version
        measure check "$z" --check
    done
    echo "$1 $(median version) $(median check)"
}

# Without a launcher: the command builds by itself, with no display.
alone=$(env -u DISPLAY -u WAYLAND_DISPLAY bash -c "$(declare -f measure median rounds); \
    work='$work' runs=$runs z='$z' rounds alone")

# With a launcher on a virtual X display: the command forwards, and opens no display.
bench_start_x
env -u DBUS_SESSION_BUS_ADDRESS "$z" >/dev/null 2>&1 &
pids+=($!)
until ls "$XDG_RUNTIME_DIR"/zandrell-*.socket >/dev/null 2>&1; do sleep 0.1; done
forwarded=$(rounds forwarded)

echo "Build command against zandrell --version, whole process, medians of $runs runs (µs):"
echo "| case | --version | --check | ratio |"
echo "|---|---|---|---|"
for line in "$forwarded" "$alone"; do
    read -r name version check <<<"$line"
    case "$name" in
        forwarded) label="a launcher running (forwarded)" ;;
        *) label="no launcher (builds by itself)" ;;
    esac
    echo "| $label | $version | $check | $(bench_ratio "$check" "$version") × |"
done
