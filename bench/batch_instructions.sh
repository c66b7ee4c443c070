#!/usr/bin/env bash
# Instructions per batch pass (`kelvaro < answers > report`), counted by
# callgrind: instruction counts do not depend on the machine's load, where
# times do. The count of a run of 1 pass is taken from a run of N+1 passes
# and divided by N, so start-up and the end drop out.
#
#   bench/batch_instructions.sh [path/to/kelvaro] [N]
set -euo pipefail
kelvaro=${1:-build/kelvaro}
passes=${2:-2000}
command -v valgrind >/dev/null || { echo "valgrind is needed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

answers() { awk -v passes="$1" -f "$(dirname "$0")/batch_answers.awk"; }
instructions() {
    answers "$1" > "$work/answers"
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "$kelvaro" \
        < "$work/answers" > "$work/report" 2> "$work/log"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"
}
one=$(instructions 1)
many=$(instructions $((passes + 1)))
printf 'instructions: 1 pass %d, %d passes %d; per pass %d\n' \
    "$one" $((passes + 1)) "$many" $(((many - one) / passes))
