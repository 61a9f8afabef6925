#!/usr/bin/env bash
# The language server (zandrell --lsp) through its pipes: completion over a 1,283-line
# command list against an empty reply's round trip, the diagnostic after a save against
# `zandrell --check` side by side, and its idle cost and memory with a file open. Builds the
# benchmark preset and prints bench_lsp's table.
#   bench-lsp.sh [ROUNDS] [IDLE SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_lsp >/dev/null
# No display: the checks are the server's own, not a running launcher's.
exec env -u DISPLAY -u WAYLAND_DISPLAY "$root/build-bench/bench/bench_lsp" "$@"
