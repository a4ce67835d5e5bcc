#!/usr/bin/env bash
# End-to-end wall time and peak memory of mmlify against midicsv (a streaming MIDI-to-CSV
# converter in C, our speed reference) on generated 1, 10 and 100 MB files of 16 tracks, a
# 100 MB format 0 file (one track, all sixteen channels) and a 100 MB file of 1200 short
# tracks, alternating the tools, median of RUNS runs (default 5), with `cat FILE > /dev/null`
# as the floor; then the same for a folder of small files converted one process per file.
# Prints the ratios. BASELINE=path/to/an/older/mmlify adds that binary to every row, to
# show what a change gained.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
files=${FILES:-"realistic:1 realistic:10 realistic:100 format0:100 many-tracks:100"}
tools="cat mmlify mmlify-all midicsv${BASELINE:+ baseline baseline-all}"
work=${BENCH_DIR:-build/bench-files}

command -v midicsv >/dev/null || { apt-get install -y -q midicsv >/dev/null || sudo apt-get install -y -q midicsv >/dev/null; }
[ -x /usr/bin/time ] || { apt-get install -y -q time >/dev/null || sudo apt-get install -y -q time >/dev/null; }
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build -j2 >/dev/null
mkdir -p "$work"

# Prints "seconds peak_kilobytes" of one run of the command, output thrown away.
measure() { /usr/bin/time -f "%e %M" "$@" >/dev/null 2>"$work/time.txt" || true; tail -n 1 "$work/time.txt"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }

printf '%-18s %-14s %10s %12s %10s\n' file tool seconds peak_MB vs_midicsv
for entry in $files; do
    kind=${entry%%:*}
    size=${entry##*:}
    file=$work/$kind-$size.mid
    [ -f "$file" ] || build/bench/make_midi "$kind" "$size" "$file"
    declare -A times=() mems=()
    for ((i = 0; i < runs; i++)); do
        for tool in $tools; do
            case $tool in
                cat) read -r t m < <(measure cat "$file") ;;
                mmlify) read -r t m < <(measure build/mmlify "$file") ;;
                mmlify-all) read -r t m < <(measure build/mmlify -v -e -l -b -p "$file") ;;
                midicsv) read -r t m < <(measure midicsv "$file") ;;
                baseline) read -r t m < <(measure "$BASELINE" "$file") ;;
                baseline-all) read -r t m < <(measure "$BASELINE" -v -e -l -b -p "$file") ;;
            esac
            times[$tool]+="$t "
            mems[$tool]+="$m "
        done
    done
    reference=$(tr ' ' '\n' <<<"${times[midicsv]}" | grep . | median)
    for tool in $tools; do
        t=$(tr ' ' '\n' <<<"${times[$tool]}" | grep . | median)
        m=$(tr ' ' '\n' <<<"${mems[$tool]}" | grep . | median)
        printf '%-18s %-14s %10s %12s %10s\n' "$kind-${size}MB" "$tool" "$t" "$((m / 1024))" "$(ratio "$t" "$reference")"
    done
    m=$(tr ' ' '\n' <<<"${mems[mmlify]}" | grep . | median)
    echo "$kind-${size}MB: peak memory / input = $(ratio "$((m * 1024))" "$(stat -L -c %s "$file")")"
    unset times mems
done

# A folder of a few hundred real-sized files (10 to 60 KB), one process per file.
folder=$work/folder
if [ ! -d "$folder" ]; then
    mkdir -p "$folder"
    for i in $(seq 1 300); do build/bench/make_midi realistic "0.0$((i % 5 + 1))" "$folder/song$i.mid"; done
fi
# The tools take turns, run by run, so that a slow phase of the machine falls on all alike.
declare -A folderSamples=()
for ((i = 0; i < runs; i++)); do
    for tool in cat mmlify midicsv; do
        start=$(date +%s.%N)
        case $tool in
            cat) for f in "$folder"/*.mid; do cat "$f" >/dev/null; done ;;
            mmlify) for f in "$folder"/*.mid; do build/mmlify "$f" >/dev/null; done ;;
            midicsv) for f in "$folder"/*.mid; do midicsv "$f" >/dev/null; done ;;
        esac
        end=$(date +%s.%N)
        folderSamples[$tool]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') "
    done
done
for tool in cat mmlify midicsv; do
    echo "folder of 300 files: $tool $(tr ' ' '\n' <<<"${folderSamples[$tool]}" | grep . | median) s"
done
catTime=$(tr ' ' '\n' <<<"${folderSamples[cat]}" | grep . | median)
mmlTime=$(tr ' ' '\n' <<<"${folderSamples[mmlify]}" | grep . | median)
echo "folder: mmlify / cat = $(ratio "$mmlTime" "$catTime")"
