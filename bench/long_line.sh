#!/usr/bin/env bash
# An answer line of 100 MB without a line end (`kelvaro < line > report`)
# against `wc -l` of the same file, both measured in this one run (the best
# of three each): the ratio is what counts (target: within 3x). Then the
# peak memory (maximum resident set) of that run and of a batch run of 2,000
# passes, which stay flat whatever the input's length.
#
#   bench/long_line.sh [path/to/kelvaro] [megabytes]
set -euo pipefail
kelvaro=${1:-build/kelvaro}
megabytes=${2:-100}
command -v /usr/bin/time >/dev/null || { echo "/usr/bin/time is needed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c $((megabytes * 1000000)) /dev/zero | tr '\0' a > "$work/line"
awk -v passes=2000 -f "$(dirname "$0")/batch_answers.awk" > "$work/answers"

. "$(dirname "$0")/timing.sh"
# The line is one answer; the end of the input at the next question ends
# the run with its report (status 1).
run_kelvaro() { "$kelvaro" < "$work/line" > "$work/report" || true; }
run_wc() { wc -l < "$work/line" > "$work/count"; }
peak() {  # kilobytes
    /usr/bin/time -f %M -o "$work/peak" "$kelvaro" < "$1" > "$work/report" || true
    tail -n 1 "$work/peak"  # after "Command exited with non-zero status", if any
}

t_kelvaro=$(best run_kelvaro)
t_wc=$(best run_wc)
printf 'line of %d MB: kelvaro %.3f s, wc -l %.3f s, kelvaro / wc -l = %.1f (target <= 3)\n' \
    "$megabytes" "$t_kelvaro" "$t_wc" "$(calc "$t_kelvaro / $t_wc")"
printf 'peak memory: the long line %d kB, 2,000 batch passes %d kB\n' "$(peak "$work/line")" "$(peak "$work/answers")"
