#!/usr/bin/env bash
# Instructions per stereo frame inside processBlock (48 kHz, blocks of 512, after one
# second of settling), counted by callgrind: the figure does not depend on the machine's
# load. Builds corvane_instruction_count in the build folder first.
#
#   bench/count-instructions.sh [build-folder] [case...]
#
# The build folder defaults to build/release (configured Release when it does not exist
# yet); the cases default to the four the cost goals name. Other cases: ChannelDefault,
# BusAllOff.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/release}
shift || true
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
    cases=(BusAllOn BypassOn BusDefault ChannelTone100Comp100)
fi

command -v valgrind >/dev/null || { echo "count-instructions: valgrind is missing (scripts/bootstrap.sh installs it)" >&2; exit 1; }

cd "$root"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "${CORVANE_BUILD_JOBS:-4}" --target corvane_instruction_count >/dev/null
program="$build/bench/corvane_instruction_count"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-24s %14s\n' "case" "instr/frame"
for c in "${cases[@]}"; do
    out="$work/$c.out"
    frames=$(valgrind --tool=callgrind --callgrind-out-file="$out" \
                 --collect-atstart=no --toggle-collect='CorvaneSummingAudioProcessor::processBlock*' \
                 "$program" "$c" 2>"$work/$c.log") \
        || { echo "count-instructions: $c failed:" >&2; cat "$work/$c.log" >&2; exit 1; }
    total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out")
    if [ -z "$total" ] || [ -z "$frames" ] || [ "$frames" -le 0 ]; then
        echo "count-instructions: no count for $c" >&2
        exit 1
    fi
    awk -v c="$c" -v t="$total" -v f="$frames" 'BEGIN { printf "%-24s %14.1f\n", c, t / f }'
done
