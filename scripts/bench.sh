#!/usr/bin/env bash
# Measures the launcher next to its peers, all under one Xvfb, and prints the figures as
# tables (markdown); they are also kept in build-bench/bench-results.md.
#   bench.sh [--presses N] [--runs N] [--key-only] [--idle SECONDS] [--settle SECONDS]
#            [--starts N] [--update-doc] [--launcher PATH] [--compare PATH]
# --update-doc puts the tables into docs/benchmarks.md between its bench markers;
# --launcher measures another build of the launcher (to try a change) instead of this one;
# --compare measures another build beside this one, in the same alternating rounds;
# --key-only measures the key to compiler alone, the launcher(s) pressed in turn with the floor.
# Takes about twenty minutes with the defaults: three runs of 1,000 presses per program, each
# run in ten rounds that go through every program in turn, so that a busy moment of the
# machine falls on all of them alike (the ratios to the floor are given per run, with their
# spread over the runs); 60 s idle shown and
# 60 s in the tray, each after 35 s of settling (Qt flushes its pixmap cache once, 30 s after
# the last paint: a single wake-up that is not counted as idle cost); 15 starts per program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
presses=1000
runs=3
key_only=0
idle_seconds=60
settle_seconds=35
starts=15
update_doc=0
launcher=
compare=
while [ $# -gt 0 ]; do
    case "$1" in
        --presses) presses=$2; shift ;;
        --runs) runs=$2; shift ;;
        --key-only) key_only=1 ;;
        --idle) idle_seconds=$2; shift ;;
        --settle) settle_seconds=$2; shift ;;
        --starts) starts=$2; shift ;;
        --update-doc) update_doc=1 ;;
        --launcher) launcher=$(realpath "$2"); shift ;;
        --compare) compare=$(realpath "$2"); shift ;;
        *) echo "usage: $0 [--presses N] [--runs N] [--key-only] [--idle SECONDS]" \
               "[--settle SECONDS] [--starts N] [--update-doc] [--launcher PATH]" \
               "[--compare PATH]" >&2
           exit 2 ;;
    esac
    shift
done

"$root/scripts/install-deps.sh" bench
if ! pkg-config --exists xcb-xtest; then
    echo "bench: the key sender needs libxcb-xtest0-dev (apt-get install libxcb-xtest0-dev)" >&2
    exit 1
fi
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
bin="$build/bench"
launcher=${launcher:-$build/zandrell}
grab_probe="$build/tests/hotkey_grab_probe"

source "$root/scripts/bench-common.sh"

# --- one X server for everything, with a notification area, no window manager -------------
bench_start_x 1280x1024
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS # the tray icon docks through XEmbed
export QT_QPA_PLATFORM=xcb XDG_SESSION_TYPE=x11 SHELL=/bin/sh
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
    --transparent false >/dev/null 2>&1 &
pids+=($!)

# --- the programs ---------------------------------------------------------------------------
source_file=/home/me/game.bb
# A folder per program with its own copy of the stand-in compiler (and its own record).
make_folder() {
    mkdir -p "$work/$1"
    cp "$bin/bench_stand_in" "$work/$1/blitzcc"
}
started_pid=
start_program() { # name key: starts it with the key bound, sets started_pid
    local name=$1 key=$2
    make_folder "$name"
    local dir="$work/$name"
    case "$name" in
        floor) "$bin/bench_floor" "$dir/blitzcc" "$source_file" & ;;
        floor_beside) "$bin/bench_floor" --key F8 "$dir/blitzcc" "$source_file" & ;;
        qt_event_filter) "$bin/bench_qt_floor" --qt-connection "$dir/blitzcc" "$source_file" & ;;
        qt_own_connection)
            "$bin/bench_qt_floor" --own-connection "$dir/blitzcc" "$source_file" & ;;
        zandrell | zandrell_other)
            if [ "$name" = zandrell ]; then cp "$launcher" "$dir/zandrell"; else cp "$compare" "$dir/zandrell"; fi
            printf '%s\r\n%s\r\n\r\n%s\r\n1\r\n' "$dir/blitzcc" "$dir/blitzcc" "$source_file" \
                >"$dir/bcc.cfg"
            "$dir/zandrell" 2>"$dir/stderr" & ;;
        sxhkd)
            printf '%s\n    %s %s\n' "$key" "$dir/blitzcc" "$source_file" >"$dir/sxhkdrc"
            sxhkd -c "$dir/sxhkdrc" >/dev/null 2>&1 & ;;
        xbindkeys)
            printf '"%s %s"\n    %s\n' "$dir/blitzcc" "$source_file" "$key" >"$dir/xbindkeysrc"
            xbindkeys -n -f "$dir/xbindkeysrc" >/dev/null 2>&1 & ;;
        bare) "$bin/bench_bare_qt" 2>/dev/null & ;;
        bare_text) "$bin/bench_bare_qt" --text 2>/dev/null & ;;
        bare_fonts) "$bin/bench_bare_qt" --fonts 2>/dev/null & ;;
    esac
    started_pid=$!
    pids+=("$started_pid")
}
stop_program() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
wait_key() { # held|free F5
    local want=$1 answer
    for _ in $(seq 1 200); do
        answer=$("$grab_probe" check "$2" 2>/dev/null || true)
        { [ "$want" = held ] && [ "$answer" = "$2 BUSY" ]; } && return 0
        { [ "$want" = free ] && [ "$answer" = "$2 FREE" ]; } && return 0
        sleep 0.05
    done
    echo "bench: $2 never became $want" >&2
    return 1
}
wait_window() { # pid: prints the id of its visible window
    local id
    for _ in $(seq 1 200); do
        id=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}

# Median, 99th percentile (nearest rank) of numbers on standard input: "n median p99".
stats() {
    sort -g | awk '{ v[NR] = $1 }
        END { if (NR == 0) { print 0, "n/a", "n/a"; exit }
              m = int(NR * 0.5 + 0.999999); p = int(NR * 0.99 + 0.999999)
              if (m < 1) m = 1; if (p < 1) p = 1
              print NR, v[m], v[p] }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0 || a == "n/a") print "n/a";
                                           else printf "%.2f", a / b }'; }
within() { # value limit: yes/no
    awk -v a="$1" -v b="$2" 'BEGIN { print (a != "n/a" && a + 0 <= b + 0) ? "met" : "missed" }'
}

label() {
    case "$1" in
        zandrell) echo "Zandrell" ;; zandrell_other) echo "Zandrell, the --compare build" ;;
        floor) echo "floor (xcb + posix_spawn, the launcher's promises)" ;;
        qt_event_filter) echo "Qt floor: native event filter" ;;
        qt_own_connection) echo "Qt floor: own connection" ;;
        bare) echo "bare Qt window" ;; bare_text) echo "bare Qt window with text" ;;
        bare_fonts) echo "bare Qt window with the launcher's three fonts" ;;
        *) echo "$1" ;;
    esac
}

# --- key to compiler, the launcher pressed in turn with the floor ---------------------------
# The floor holds F8 beside the launcher's F5 to F7, and each line of the sender is a press of
# the one and a press of the other, a pause apart: the two meet the machine's busy moments
# alike, which rounds of whole programs do only on average. Each round starts both anew, so
# that where their threads happen to sleep varies too.
launchers=(zandrell)
[ -n "$compare" ] && launchers+=(zandrell_other)
rounds=10
per_round=$(((presses + rounds - 1) / rounds))
echo "bench: key to compiler beside the floor, $runs runs of $((per_round * rounds)) press" \
    "pairs each, in $rounds rounds" >&2
for run in $(seq 1 "$runs"); do
    for round in $(seq 1 $rounds); do
        for name in "${launchers[@]}"; do
            wait_key free F5
            start_program floor_beside F8
            floor_pid=$started_pid
            start_program "$name" F5
            pid=$started_pid
            # The launcher's window shows once its keys are held: a probe's grab before that
            # could take the key from under the launcher's.
            if ! wait_window "$pid" >/dev/null || ! wait_key held F5 || ! wait_key held F8; then
                echo "bench: $(label "$name") or the floor beside it did not take its key" >&2
                cat "$work/$name/stderr" >&2 2>/dev/null || true
                exit 1
            fi
            sleep 0.5
            "$bin/bench_sender" --pair "$work/$name/blitzcc.calls" F5 \
                "$work/floor_beside/blitzcc.calls" F8 "$per_round" 15 >>"$work/paired-$name-$run"
            stop_program "$pid"
            stop_program "$floor_pid"
        done
    done
    for name in "${launchers[@]}"; do
        grep -v lost "$work/paired-$name-$run" | awk '{ print $1 }' | stats \
            >"$work/paired-stats-$name-$run"
        grep -v lost "$work/paired-$name-$run" | awk '{ print $2 }' | stats \
            >"$work/paired-floor-stats-$name-$run"
        read -r _ median p99 <"$work/paired-stats-$name-$run"
        read -r _ f_median f_p99 <"$work/paired-floor-stats-$name-$run"
        echo "$(ratio "$median" "$f_median") $(ratio "$p99" "$f_p99")" >>"$work/paired-ratios-$name"
    done
done
# The median of the runs' ratios with their lowest and highest: "1.03 (1.01–1.05)".
# column: 1 median ratio, 2 p99 ratio.
spread() { # file column
    awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 }
        END { m = int(NR * 0.5 + 0.999999); if (m < 1) m = 1
              if (NR == 1) print v[1]; else printf "%s (%s–%s)", v[m], v[1], v[NR] }'
}
paired_ratio() { spread "$work/paired-ratios-$1" "$2"; }
paired_table() {
    echo "Key to compiler beside the floor: the launcher on F5 and the floor on F8, under one" \
        "X server, each press of the one followed by one of the other (in turn first), 15–22 ms" \
        "apart; XTEST press to the stand-in compiler's first instruction, in microseconds;" \
        "$runs runs of $((per_round * rounds)) pairs in $rounds rounds (both started anew each" \
        "round); each run's ratio is its median (p99) over the floor's in the same run, given" \
        "as the median of the runs (lowest–highest)."
    echo
    echo "| program | pairs | lost | median | floor's median | p99 | floor's p99 |" \
        "median / floor | p99 / floor |"
    echo "|---|---|---|---|---|---|---|---|---|"
    for name in "${launchers[@]}"; do
        cat "$work/paired-$name"-* >"$work/paired-$name"
        read -r n median p99 < <(grep -v lost "$work/paired-$name" | awk '{ print $1 }' | stats)
        read -r _ f_median f_p99 < <(grep -v lost "$work/paired-$name" | awk '{ print $2 }' |
            stats)
        echo "| $(label "$name") | $n | $(grep -c lost "$work/paired-$name" || true) |" \
            "$median | $f_median | $p99 | $f_p99 | $(paired_ratio "$name" 1) |" \
            "$(paired_ratio "$name" 2) |"
    done
}

if [ $key_only = 1 ]; then
    results="$build/bench-results.md"
    paired_table >"$results"
    cat "$results"
    exit 0
fi

# --- key to compiler, every program in rounds -------------------------------------------------
contenders=(floor qt_event_filter qt_own_connection zandrell)
[ -n "$compare" ] && contenders+=(zandrell_other)
contenders+=(sxhkd xbindkeys)
echo "bench: key to compiler, $runs runs of $((per_round * rounds)) presses each," \
    "in $rounds rounds" >&2
for run in $(seq 1 "$runs"); do
    for round in $(seq 1 $rounds); do
        for name in "${contenders[@]}"; do
            wait_key free F5
            start_program "$name" F5
            pid=$started_pid
            case "$name" in zandrell*) wait_window "$pid" >/dev/null || true ;; esac
            if ! wait_key held F5; then
                echo "bench: $(label "$name") did not take F5" >&2
                cat "$work/$name/stderr" >&2 2>/dev/null || true
                exit 1
            fi
            sleep 0.5
            "$bin/bench_sender" "$work/$name/blitzcc.calls" "$per_round" 15 \
                >"$work/round-$name-$run-$round"
            cat "$work/round-$name-$run-$round" >>"$work/latency-$name-$run"
            stop_program "$pid"
        done
    done
    for name in "${contenders[@]}"; do
        grep -v lost "$work/latency-$name-$run" | stats >"$work/stats-$name-$run"
    done
done
for name in "${contenders[@]}"; do
    cat "$work/latency-$name"-* >"$work/latency-$name"
    grep -c lost "$work/latency-$name" >"$work/lost-$name" || true
    grep -v lost "$work/latency-$name" | stats >"$work/stats-$name"
    # Each run's ratios to that run's floor: the median as the median of the rounds' ratios
    # (each round's median over the floor's in the same round, a few seconds apart), the p99
    # over the whole run.
    for run in $(seq 1 "$runs"); do
        for round in $(seq 1 $rounds); do
            read -r _ median _ < <(grep -v lost "$work/round-$name-$run-$round" | stats)
            read -r _ f_median _ < <(grep -v lost "$work/round-floor-$run-$round" | stats)
            ratio "$median" "$f_median"
            echo
        done | stats >"$work/round-ratios-$name-$run"
        read -r _ paired_median _ <"$work/round-ratios-$name-$run"
        read -r _ _ p99 <"$work/stats-$name-$run"
        read -r _ _ f_p99 <"$work/stats-floor-$run"
        echo "$paired_median $(ratio "$p99" "$f_p99")"
    done >"$work/ratios-$name"
done
read -r _ floor_median floor_p99 <"$work/stats-floor"

run_ratio() { spread "$work/ratios-$1" "$2"; } # name column
paired_ratio_median() { paired_ratio "$1" "$2" | awk '{ print $1 }'; }
# The key press's table: each program's presses, losses, median and p99, and its ratios.
key_table() {
    echo "Key to compiler: XTEST press of F5 to the stand-in compiler's first instruction," \
        "in microseconds; $runs runs of $((per_round * rounds)) presses per program in" \
        "$rounds alternating rounds; each run's median ratio is the median of its rounds'" \
        "ratios (a round's median over the floor's in the same round), its p99 ratio the" \
        "run's over the floor's; given as the median of the runs (lowest–highest)."
    echo
    echo "| program | presses | lost | median | p99 | median / floor | p99 / floor |"
    echo "|---|---|---|---|---|---|---|"
    for name in "${contenders[@]}"; do
        read -r n median p99 <"$work/stats-$name"
        echo "| $(label "$name") | $n | $(cat "$work/lost-$name") | $median | $p99 |" \
            "$(run_ratio "$name" 1) | $(run_ratio "$name" 2) |"
    done
}

# --- GUI thread blocked per launch ----------------------------------------------------------
echo "bench: time inside one launch" >&2
make_folder block
"$bin/bench_launch_block" "$work/block/blitzcc" 500 >"$work/launch-block"

# --- idle cost and memory -------------------------------------------------------------------
# utime+stime of all threads, and the context switches of all threads.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
rss_anon() { awk '/^RssAnon:/ { print $2 }' "/proc/$1/status"; }
pss() { awk '/^Pss:/ { print $2 }' "/proc/$1/smaps_rollup"; }
idle_names=(zandrell bare bare_text bare_fonts sxhkd xbindkeys)
declare -A idle_pid
for name in "${idle_names[@]}"; do
    start_program "$name" F9
    idle_pid[$name]=$started_pid
done
zandrell_window=$(wait_window "${idle_pid[zandrell]}")
wait_window "${idle_pid[bare]}" >/dev/null
wait_window "${idle_pid[bare_text]}" >/dev/null
wait_window "${idle_pid[bare_fonts]}" >/dev/null
measure_idle() { # phase seconds
    declare -A ticks0 switches0
    for name in "${idle_names[@]}"; do
        ticks0[$name]=$(cpu_ticks "${idle_pid[$name]}")
        switches0[$name]=$(switches "${idle_pid[$name]}")
    done
    sleep "$2"
    for name in "${idle_names[@]}"; do
        echo "$(($(cpu_ticks "${idle_pid[$name]}") - ticks0[$name]))" \
            "$(($(switches "${idle_pid[$name]}") - switches0[$name]))" >"$work/idle-$1-$name"
    done
}
echo "bench: idle ${idle_seconds} s, window shown" >&2
measure_idle settle-shown "$settle_seconds"
measure_idle shown "$idle_seconds"
for name in "${idle_names[@]}" ; do
    echo "$(rss_anon "${idle_pid[$name]}") $(pss "${idle_pid[$name]}")" >"$work/memory-$name"
done

# Into the notification area: the window opens with the focus on Blitz2D; three tabs reach
# the tray button.
xdotool windowfocus --sync "$zandrell_window" 2>/dev/null || true
xdotool key Tab Tab Tab space
hidden=no
for _ in $(seq 1 100); do
    if xwininfo -id "$zandrell_window" 2>/dev/null | grep -q 'Map State: IsUnMapped'; then
        hidden=yes
        break
    fi
    sleep 0.05
done
if [ $hidden = yes ]; then
    echo "bench: idle ${idle_seconds} s, window hidden in the tray" >&2
    measure_idle settle-hidden "$settle_seconds"
    measure_idle hidden "$idle_seconds"
else
    echo "bench: the window did not go into the tray; no hidden figures" >&2
fi
for name in "${idle_names[@]}"; do stop_program "${idle_pid[$name]}"; done

# --- start time -----------------------------------------------------------------------------
echo "bench: start to window mapped, $starts runs each" >&2
make_folder start
cp "$launcher" "$work/start/zandrell"
printf '%s\r\n\r\n\r\n%s\r\n1\r\n' "$work/start/blitzcc" "$source_file" >"$work/start/bcc.cfg"
wait_key free F5
for _ in $(seq 1 "$starts"); do
    "$bin/bench_start_timer" 1 "Zandrell" "$work/start/zandrell" >>"$work/start-zandrell" \
        2>/dev/null
    "$bin/bench_start_timer" 1 "Bare Qt" "$bin/bench_bare_qt" >>"$work/start-bare" 2>/dev/null
    "$bin/bench_start_timer" 1 "Bare Qt with text" "$bin/bench_bare_qt" --text \
        >>"$work/start-bare_text" 2>/dev/null
    "$bin/bench_start_timer" 1 "Bare Qt with three fonts" "$bin/bench_bare_qt" --fonts \
        >>"$work/start-bare_fonts" 2>/dev/null
done
read -r _ start_zandrell _ < <(stats <"$work/start-zandrell")
read -r _ start_bare _ < <(stats <"$work/start-bare")
read -r _ start_bare_text _ < <(stats <"$work/start-bare_text")
read -r _ start_bare_fonts _ < <(stats <"$work/start-bare_fonts")

# --- the tables -----------------------------------------------------------------------------
results="$build/bench-results.md"
{
    echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC'): $(nproc) CPUs," \
        "$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)," \
        "Linux $(uname -r), Qt $(pkg-config --modversion Qt6Core)," \
        "Xvfb $(dpkg-query -W -f='${Version}' xvfb 2>/dev/null || echo '?')."
    echo
    paired_table
    echo
    key_table
    echo
    echo "Time the calling thread spends inside one launch, in microseconds (500 launches;" \
        "the first two alternate in ten rounds):"
    echo
    echo "| call | median | p99 |"
    echo "|---|---|---|"
    # "<call, may hold blanks> <median> <p99>"
    awk '{ p99 = $NF; median = $(NF - 1); NF -= 2; print "| " $0 " | " median " | " p99 " |" }' \
        "$work/launch-block"
    echo
    echo "Idle for ${idle_seconds} s, from ${settle_seconds} s after the window was shown or" \
        "hidden: CPU ticks (utime + stime, 1/$(getconf CLK_TCK) s) and context switches of all" \
        "threads."
    echo
    echo "| program | ticks, shown | switches, shown | ticks, in the tray | switches, in the tray |" \
        "settling after show (ticks, switches) | settling after hide |"
    echo "|---|---|---|---|---|---|---|"
    for name in "${idle_names[@]}"; do
        read -r t s <"$work/idle-shown-$name"
        read -r st ss <"$work/idle-settle-shown-$name"
        if [ -f "$work/idle-hidden-$name" ] && [ "$name" = zandrell ]; then
            read -r ht hs <"$work/idle-hidden-$name"
            read -r sht shs <"$work/idle-settle-hidden-$name"
            settle_hidden="$sht, $shs"
        else
            ht="-" hs="-" settle_hidden="-"
        fi
        echo "| $(label "$name") | $t | $s | $ht | $hs | $st, $ss | $settle_hidden |"
    done
    echo
    read -r bare_anon _ <"$work/memory-bare"
    echo "Memory of the idle programs, in kB:"
    echo
    read -r text_anon _ <"$work/memory-bare_text"
    echo "| program | RssAnon | Pss | RssAnon / bare Qt | RssAnon / bare Qt with text |"
    echo "|---|---|---|---|---|"
    for name in "${idle_names[@]}"; do
        read -r anon proportional <"$work/memory-$name"
        echo "| $(label "$name") | $anon | $proportional | $(ratio "$anon" "$bare_anon") |" \
            "$(ratio "$anon" "$text_anon") |"
    done
    echo
    echo "Start: exec to the main window mapped, median of $starts runs, in milliseconds:" \
        "Zandrell $start_zandrell, bare Qt window $start_bare" \
        "(ratio $(ratio "$start_zandrell" "$start_bare")), bare Qt window with text" \
        "$start_bare_text (ratio $(ratio "$start_zandrell" "$start_bare_text")), bare Qt" \
        "window with the launcher's three fonts $start_bare_fonts" \
        "(ratio $(ratio "$start_zandrell" "$start_bare_fonts"))."
    echo
    read -r _ z_median z_p99 <"$work/stats-zandrell"
    read -r z_anon _ <"$work/memory-zandrell"
    read -r shown_ticks shown_switches <"$work/idle-shown-zandrell"
    hidden_figures="not measured"
    if [ -f "$work/idle-hidden-zandrell" ]; then
        read -r hidden_ticks hidden_switches <"$work/idle-hidden-zandrell"
        hidden_figures="$hidden_ticks and $hidden_switches"
    fi
    read -r _ block_median _ < <(awk '/^runBuildAction / { print $0 }' "$work/launch-block" |
        awk '{ print "x", $(NF - 1), $NF }')
    read -r _ spawn_median _ < <(awk '/^posix_spawn with / { print "x", $(NF - 1), $NF }' \
        "$work/launch-block")
    read -r text_anon _ <"$work/memory-bare_text"
    echo "| target | measured | |"
    echo "|---|---|---|"
    z_median_ratio=$(paired_ratio_median zandrell 1)
    z_p99_ratio=$(paired_ratio_median zandrell 2)
    echo "| key to compiler median ≤ 1.05 × floor (beside it, median of the runs) |" \
        "$z_median_ratio × | $(within "$z_median_ratio" 1.05) |"
    echo "| key to compiler p99 ≤ 1.15 × floor (beside it, median of the runs) |" \
        "$z_p99_ratio × | $(within "$z_p99_ratio" 1.15) |"
    echo "| runBuildAction ≤ 1.15 × posix_spawn with the same attributes (median) |" \
        "$(ratio "$block_median" "$spawn_median") × |" \
        "$(within "$(ratio "$block_median" "$spawn_median")" 1.15) |"
    echo "| idle shown: 0 ticks, 0 switches | $shown_ticks and $shown_switches |" \
        "$([ "$shown_ticks $shown_switches" = "0 0" ] && echo met || echo missed) |"
    echo "| idle in the tray: 0 ticks, 0 switches | $hidden_figures |" \
        "$([ "$hidden_figures" = "0 and 0" ] && echo met || echo missed) |"
    echo "| RssAnon ≤ 1.1 × bare Qt window with text | $(ratio "$z_anon" "$text_anon") ×" \
        "| $(within "$(ratio "$z_anon" "$text_anon")" 1.1) |"
    echo "| start ≤ 1.1 × bare Qt window with text | $(ratio "$start_zandrell" "$start_bare_text") ×" \
        "| $(within "$(ratio "$start_zandrell" "$start_bare_text")" 1.1) |"
} >"$results"
cat "$results"

if [ $update_doc = 1 ]; then
    doc="$root/docs/benchmarks.md"
    awk -v results="$results" '
        /<!-- bench:begin -->/ { print; while ((getline line < results) > 0) print line
                                 skip = 1; next }
        /<!-- bench:end -->/ { skip = 0 }
        !skip' "$doc" >"$doc.new"
    mv "$doc.new" "$doc"
    echo "bench: figures written to $doc" >&2
fi
