#!/usr/bin/env bash
# Time and peak memory of mmlify on files built to attack it, at growing sizes, against the
# size of the input and of the output: neither may grow faster than input plus output.
set -euo pipefail
cd "$(dirname "$0")/.."
work=${BENCH_DIR:-build/bench-files}
mkdir -p "$work"
[ -x /usr/bin/time ] || { apt-get install -y -q time >/dev/null || sudo apt-get install -y -q time >/dev/null; }
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build -j2 >/dev/null

printf '%-13s %10s %12s %8s %9s %14s\n' kind input_KB output_KB seconds peak_MB 'peak/(in+out)'
row() {  # kind, file
    /usr/bin/time -f "%e %M" build/mmlify "$2" > "$work/out.mml" 2>"$work/time.txt" || true
    read -r seconds peak < <(tail -n 1 "$work/time.txt")
    local input output
    input=$(stat -c %s "$2")
    output=$(stat -c %s "$work/out.mml")
    printf '%-13s %10d %12d %8s %9d %14s\n' "$1" $((input / 1024)) $((output / 1024)) "$seconds" $((peak / 1024)) \
        "$(awk -v p="$peak" -v s=$((input + output)) 'BEGIN { printf "%.2f", p * 1024 / s }')"
}
for kind in many-notes tiny-events held-notes long-gaps idle-voices; do
    for megabytes in 0.25 1 4; do
        build/bench/make_midi "$kind" "$megabytes" "$work/$kind.mid"
        row "$kind" "$work/$kind.mid"
    done
done
# Each loop marker lands in 2032 voices, so the output is some 20000 times the input.
for megabytes in 0.004 0.016 0.064; do
    build/bench/make_midi loop-markers "$megabytes" "$work/loop-markers.mid"
    row loop-markers "$work/loop-markers.mid"
done
rm -f "$work/out.mml"

# Every 4099th prefix of a realistic 1 MB file: each converts or is rejected, quickly.
build/bench/make_midi realistic 1 "$work/prefix-source.mid"
size=$(stat -c %s "$work/prefix-source.mid")
start=$(date +%s.%N)
count=0; rejected=0
for ((length = 0; length <= size; length += 4099)); do
    head -c "$length" "$work/prefix-source.mid" > "$work/prefix.mid"
    status=0
    build/mmlify "$work/prefix.mid" > /dev/null 2>&1 || status=$?
    count=$((count + 1))
    [ "$status" -eq 1 ] && rejected=$((rejected + 1))
    if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then echo "prefix $length: status $status"; exit 1; fi
done
end=$(date +%s.%N)
echo "prefixes: $count runs, $rejected rejected, $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s in all"
