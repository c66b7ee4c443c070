#!/usr/bin/env bash
# Per key typed one at a time into line entry: instructions (callgrind), polls
# (strace) and the screen's bytes, for a printable key at the end of the
# answer and for a Left arrow. The driver types on a pseudo-terminal; each
# figure is the difference between a run with 200 more keys of the kind and
# one without them, divided by 200, so the set-up and the end drop out.
#
#   bench/typed_key_instructions.sh [path/to/typed_key_driver]
set -euo pipefail
driver=${1:-build/test/bench/typed_key_driver}
command -v valgrind >/dev/null || { echo "valgrind is needed"; exit 1; }
command -v strace >/dev/null || { echo "strace is needed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
keys=200

instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "$driver" "$@" > /dev/null 2> "$work/log"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"
}
polls() {
    strace -c -e trace=poll,ppoll -o "$work/polls" "$driver" "$@" > /dev/null
    awk '$NF == "poll" || $NF == "ppoll" { calls += $4 } END { print calls + 0 }' "$work/polls"
}
per_key() {  # figure, then the arguments of the run without and with the keys
    local figure=$1 without with
    without=$("$figure" $2)
    with=$("$figure" $3)
    awk -v a="$without" -v b="$with" -v n="$keys" 'BEGIN { printf "%.2f", (b - a) / n }'
}

printable_runs=("10 0" "$((10 + keys)) 0")
left_runs=("$((10 + keys)) 10" "$((10 + keys)) $((10 + keys))")
printf 'printable key: %s instructions, %s polls, %s\n' \
    "$(per_key instructions "${printable_runs[@]}")" "$(per_key polls "${printable_runs[@]}")" \
    "$("$driver" 60 0 | sed -n '1s/.*per key \(.*\)/\1 screen bytes (an answer of 60)/p')"
printf 'Left arrow:    %s instructions, %s polls, %s\n' \
    "$(per_key instructions "${left_runs[@]}")" "$(per_key polls "${left_runs[@]}")" \
    "$("$driver" 60 60 | sed -n '2s/.*per key \(.*\)/\1 screen bytes/p')"
