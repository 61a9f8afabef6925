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
bench_cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap bench_cleanup EXIT

# An X server of its own on a free display, which DISPLAY names from then on.
bench_start_x() {
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
    pids+=($!)
    while [ ! -s "$work/display" ]; do sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
}

# A over B with two decimals, as the tables give ratios.
bench_ratio() { # a b
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}
