#!/usr/bin/env bash
# Check on save, measured on the launcher as a user runs it: its idle cost with the switch on
# (CPU ticks and context switches over SECONDS, after the launcher has settled), and the time
# from a save to the check's compiler started, for saves written in place and renamed over
# (the compiler a script that notes the time it starts and ends at once). Then a source with
# 300 includes not found in a folder of 10,000 files: a save to its check, and an F5 pressed
# as the save settles to its build started (the key must not wait for the checks' work); and
# the CPU a game costs that saves its state beside 64 large includes. Prints a table.
#   bench-checks.sh [--launcher PATH] [--idle SECONDS] [--saves N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/bench-common.sh"
launcher=
idle_seconds=20
saves=20
while [ $# -gt 0 ]; do
    case "$1" in
        --launcher) launcher=$(realpath "$2"); shift ;;
        --idle) idle_seconds=$2; shift ;;
        --saves) saves=$2; shift ;;
        *) echo "usage: $0 [--launcher PATH] [--idle SECONDS] [--saves N]" >&2; exit 2 ;;
    esac
    shift
done
if [ -z "$launcher" ]; then
    launcher=$(bench_release_launcher "$root")
fi


mkdir -p "$work/app" "$work/game"
cp "$launcher" "$work/app/zandrell"
cat >"$work/blitzcc" <<SCRIPT
#!/bin/sh
now=\$(date +%s%N)
echo "\$now" >>"$work/started"
echo "\$now \$1" >>"$work/calls"
SCRIPT
chmod +x "$work/blitzcc"
printf 'Include "lib.bb"\nPrint 1\n' >"$work/game/main.bb"
printf 'Include "more.bb"\n' >"$work/game/lib.bb"
printf 'Print 2\n' >"$work/game/more.bb"
printf '%s\n\n\n%s\n1\n' "$work/blitzcc" "$work/game/main.bb" >"$work/app/bcc.cfg"
printf 'check-on-save=on\n' >"$work/app/zandrell.cfg"

bench_start_x
env -u DBUS_SESSION_BUS_ADDRESS "$work/app/zandrell" >/dev/null 2>&1 &
pid=$!
pids+=($pid)
until xdotool search --name '^Zandrell' >/dev/null 2>&1; do sleep 0.1; done

cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
# Qt flushes its caches once, some 30 s after the last paint: not idle cost.
sleep 35
ticks0=$(cpu_ticks "$pid")
switches0=$(switches "$pid")
sleep "$idle_seconds"
ticks=$(($(cpu_ticks "$pid") - ticks0))
switched=$(($(switches "$pid") - switches0))

# Saves, one at a time: each waits for its check before the next.
latencies() { # how
    : >"$work/latency-$1"
    for i in $(seq "$saves"); do
        local before after saved
        before=$(wc -l <"$work/started" 2>/dev/null || echo 0)
        saved=$(date +%s%N)
        if [ "$1" = rename ]; then
            # Each save changes the text: one that leaves it as it was checks nothing.
            printf 'Include "lib.bb"\nPrint %s\n' "$((i + 1000))" >"$work/game/.main.bb.new"
            mv "$work/game/.main.bb.new" "$work/game/main.bb"
        else
            printf 'Print %s\n' "$i" >>"$work/game/more.bb"
        fi
        until [ "$(wc -l <"$work/started" 2>/dev/null || echo 0)" -gt "$before" ]; do sleep 0.02; done
        after=$(tail -n 1 "$work/started")
        echo $(((after - saved) / 1000000)) >>"$work/latency-$1"
        sleep 0.5
    done
}
median() { sort -n "$1" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
worst() { sort -n "$1" | tail -n 1; }
touch "$work/started" "$work/calls"
latencies inplace
latencies rename

# The big folder: the launcher takes the new source from bcc.cfg as it is saved.
mkdir -p "$work/big"
(cd "$work/big" && seq -f 'asset%g.png' 10000 | xargs touch)
{
    printf 'Print 1\n'
    seq -f 'Include "missing%g.bb"' 300
} >"$work/big/main.bb"
printf '%s\n\n\n%s\n1\n' "$work/blitzcc" "$work/big/main.bb" >"$work/app/bcc.cfg.new"
mv "$work/app/bcc.cfg.new" "$work/app/bcc.cfg"
# Until the launcher has taken the new source in: its CPU time still for a second.
wait_idle() {
    local before
    before=$(cpu_ticks "$pid")
    sleep 1
    while [ "$(cpu_ticks "$pid")" != "$before" ]; do
        before=$(cpu_ticks "$pid")
        sleep 1
    done
}
wait_idle
calls_of() { grep -c " $1\$" "$work/calls" || true; }
: >"$work/latency-big"
: >"$work/latency-key"
for i in $(seq "$saves"); do
    checks=$(grep -c ' -c$' "$work/calls" || true)
    runs=$(calls_of "$work/big/main.bb")
    saved=$(date +%s%N)
    printf '; save %s\n' "$i" >>"$work/big/main.bb"
    # The key as the settling ends, when the save's work begins.
    sleep 0.16
    pressed=$(date +%s%N)
    xdotool key F5
    until [ "$(calls_of "$work/big/main.bb")" -gt "$runs" ]; do sleep 0.005; done
    ran=$(grep " $work/big/main.bb\$" "$work/calls" | tail -n 1 | cut -d' ' -f1)
    echo $(((ran - pressed) / 1000000)) >>"$work/latency-key"
    until [ "$(grep -c ' -c$' "$work/calls" || true)" -gt "$checks" ]; do sleep 0.02; done
    checked=$(grep ' -c$' "$work/calls" | tail -n 1 | cut -d' ' -f1)
    echo $(((checked - saved) / 1000000)) >>"$work/latency-big"
    sleep 0.5
done

# A game saving its state by rename every 250 ms beside 64 includes of 4 MB: nothing followed
# changes, so the includes are only looked at, never read.
mkdir -p "$work/state"
printf 'Print 1\n' >"$work/state/main.bb"
for i in $(seq 64); do
    head -c 4000000 /dev/zero | tr '\0' ';' >"$work/state/inc$i.bb"
    printf 'Include "inc%s.bb"\n' "$i" >>"$work/state/main.bb"
done
printf '%s\n\n\n%s\n1\n' "$work/blitzcc" "$work/state/main.bb" >"$work/app/bcc.cfg.new"
mv "$work/app/bcc.cfg.new" "$work/app/bcc.cfg"
wait_idle
ticks0=$(cpu_ticks "$pid")
for i in $(seq 40); do
    echo "level $i" >"$work/state/save.new"
    mv "$work/state/save.new" "$work/state/save.dat"
    sleep 0.25
done
state_ticks=$(($(cpu_ticks "$pid") - ticks0))

echo "Check on save, switch on, following a source and its two includes:"
echo "| measure | value |"
echo "|---|---|"
echo "| idle ${idle_seconds} s: CPU ticks | $ticks |"
echo "| idle ${idle_seconds} s: context switches | $switched |"
echo "| save of an include in place to check started, median / worst of $saves (ms) | $(median "$work/latency-inplace") / $(worst "$work/latency-inplace") |"
echo "| save renamed over the source to check started, median / worst of $saves (ms) | $(median "$work/latency-rename") / $(worst "$work/latency-rename") |"
echo "| save of a source with 300 includes not found in a folder of 10,000 files to check started, median / worst (ms) | $(median "$work/latency-big") / $(worst "$work/latency-big") |"
echo "| F5 pressed as that save settles to its build started, median / worst (ms) | $(median "$work/latency-key") / $(worst "$work/latency-key") |"
echo "| a game saving its state by rename every 250 ms beside 64 includes of 4 MB, 10 s: CPU ticks | $state_ticks |"
echo "| settle time (included above) | 150 ms |"
