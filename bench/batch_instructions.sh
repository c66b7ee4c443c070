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

# The answers of bench/batch_throughput.sh: every figure exact.
answers() {
    awk -v passes="$1" 'BEGIN {
        ORS = "\r"
        for (i = 0; i < passes; i++) {
            k = 10 + i % 490
            print "STOCK" (i % 1000); print 4 * k; print 5 * k; print 3 * k
            print (i + 1 < passes ? "y" : "n")
        }
    }'
}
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
