#!/usr/bin/env bash
# Builds the conversion fuzzer with clang and runs it for a given number of seconds
# (default 60) on the committed seed corpus. Exits non-zero on any finding. Inputs may be
# long enough (70,000 bytes) for the fuzzer's own threshold (64 KB, where the command line
# waits for 1 MB) to route them before checking them, and memory is bounded, so that a damaged file that costs far more than checking it
# first is a finding.
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
build=${FUZZ_BUILD_DIR:-$here/../build-fuzz}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" >/dev/null

work=$build/corpus
mkdir -p "$work" "$build/findings"
cp -n "$here"/corpus/* "$work"/ 2>/dev/null || true
"$build/convert_fuzzer" "$work" -max_total_time="$seconds" -max_len=70000 -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -artifact_prefix="$build/findings/" -print_final_stats=1 2>&1 | tail -n 25
