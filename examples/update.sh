#!/usr/bin/env bash
# Regenerates the example files and their MML after a change that alters them on purpose.
# Each line of ./switches names an example and the options it is converted with.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null && cmake --build build -j2 >/dev/null
build/tests/make_examples examples
while read -r name options; do
    # shellcheck disable=SC2086
    build/mmlify $options "examples/$name.mid" "examples/$name.mml"
done < examples/switches
