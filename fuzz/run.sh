#!/usr/bin/env bash
# Builds the fuzzers with clang and runs them one after the other on their committed seed
# corpora: the conversion fuzzer for the first number of seconds given (default 60), the MML
# reader's for the second (default 30). Exits non-zero on any finding. Inputs may be
# long enough (70,000 bytes) for the fuzzer's own threshold (64 KB, where the command line
# waits for 1 MB) to route them before checking them, and memory is bounded, so that a damaged file that costs far more than checking it
# first is a finding.
set -euo pipefail
seconds=${1:-60}
mml_seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
build=${FUZZ_BUILD_DIR:-$here/../build-fuzz}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
# The build says nothing unless it fails; then it says why.
mkdir -p "$build"
cmake --build "$build" >"$build/build.log" 2>&1 || { cat "$build/build.log"; echo "the fuzzers did not build" >&2; exit 1; }

work=$build/corpus
mkdir -p "$work" "$build/findings"
cp -n "$here"/corpus/* "$work"/ 2>/dev/null || true
"$build/convert_fuzzer" "$work" -max_total_time="$seconds" -max_len=70000 -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -artifact_prefix="$build/findings/" -print_final_stats=1 2>&1 | tail -n 25

mml_work=$build/mml-corpus
mkdir -p "$mml_work"
cp -n "$here"/mml-corpus/* "$mml_work"/ 2>/dev/null || true
"$build/mml_reader_fuzzer" "$mml_work" -max_total_time="$mml_seconds" -max_len=70000 -timeout=20 -rss_limit_mb=2048 \
    -malloc_limit_mb=256 -artifact_prefix="$build/findings/mml-" -print_final_stats=1 2>&1 | tail -n 25
