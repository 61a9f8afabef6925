#!/usr/bin/env bash
# Fuzzes the settings reader with libFuzzer (clang), starting from the seeds in
# tests/fault/fuzz_seeds; new inputs are kept in build-fuzz/tests/fuzz_settings_corpus.
#   fuzz.sh --brief     the short run of the test suite (a ctest test, 20 s)
#   fuzz.sh SECONDS     as long as that
#   fuzz.sh             until interrupted (Ctrl-C)
# A crash, hang or sanitizer report stops the run and leaves the input as
# build-fuzz/tests/fuzz_settings_crash-* (or -timeout-*, -oom-*).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

"$root/scripts/install-deps.sh" test

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

if [ "${1:-}" = "--brief" ]; then
    exec ctest --preset fuzz-brief
fi

corpus="$build/tests/fuzz_settings_corpus"
mkdir -p "$corpus"
cd "$build/tests"
exec ./fuzz_settings -max_total_time="${1:-0}" -timeout=5 -rss_limit_mb=2048 \
    -dict="$root/tests/fault/fuzz_settings.dict" -artifact_prefix="$build/tests/fuzz_settings_" \
    -print_final_stats=1 "$corpus" "$root/tests/fault/fuzz_seeds"
