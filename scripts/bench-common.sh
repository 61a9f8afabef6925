# What the small benchmark scripts share (sourced, not run): the release build of the
# launcher, a work folder and the processes they start, all gone at the end, and a virtual X
# display of their own.

# The launcher measured: the release build, made now, unless a path was given.
bench_release_launcher() { # root
    (cd "$1" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
    echo "$1/build/zandrell"
}

work=$(mktemp -d)
pids=()
# Commands a script adds to run at the end, before its processes are killed.
bench_at_exit=()
bench_cleanup() {
    for command in "${bench_at_exit[@]}"; do eval "$command" || true; done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap bench_cleanup EXIT

# An X server of its own on a free display, which DISPLAY names from then on; no session
# bus or Wayland display of the caller's reaches the programs measured.
bench_start_x() { # [WIDTHxHEIGHT]
    Xvfb -displayfd 3 -screen 0 "${1:-1280x800}x24" -nolisten tcp -noreset 3>"$work/display" \
        2>/dev/null &
    pids+=($!)
    while [ ! -s "$work/display" ]; do sleep 0.1; done
    export DISPLAY=":$(head -n1 "$work/display")"
}

# The median of the numbers on standard input, one a line.
bench_median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A over B with two decimals, as the tables give ratios.
bench_ratio() { # a b
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}
