#!/usr/bin/env bash
# The software arithmetic with the portable 128-bit integers against the
# compiler's own: the arithmetic's digest over ten million cases on one
# thread, from two builds of arithmetic_digest_tool, each run three times in
# turn, the best time of each kept. Target: the portable integers take at
# most 3x as long as the compiler's on x86-64. The portable build is the
# i386 one (the integers of a 32-bit target, run natively here) or an
# x86-64 one with -DKELVARO_PORTABLE_UINT128=ON (the integers alone, in
# 64-bit code):
#
#   bench/uint128_digest.sh build/test/tests/arithmetic_digest_tool build/i686/tests/arithmetic_digest_tool
#
# Both builds must give the same digest; the script fails if they do not.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 NATIVE_DIGEST_TOOL PORTABLE_DIGEST_TOOL [CASES]" >&2; exit 2; }
native=$1 portable=$2 cases=${3:-10000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a tool once: its time in seconds into $work/NAME.times, its last line
# (the whole digest) into $work/NAME.digest.
run() {
    local start=$EPOCHREALTIME
    "$2" software "$cases" 1000000 1 1 | tail -n 1 >"$work/$1.digest"
    awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", e - s }' >>"$work/$1.times"
}
best() { sort -n "$work/$1.times" | head -n 1; }

for round in 1 2 3; do
    run native "$native"
    run portable "$portable"
    echo "round $round: native $(tail -n 1 "$work/native.times") s, portable $(tail -n 1 "$work/portable.times") s"
done
cmp -s "$work/native.digest" "$work/portable.digest" ||
    { echo "the digests differ: $(cat "$work/native.digest") / $(cat "$work/portable.digest")"; exit 1; }
cat "$work/native.digest"
awk -v n="$(best native)" -v p="$(best portable)" \
    'BEGIN { printf "best: native %.2f s, portable %.2f s: %.2fx (target: at most 3x)\n", n, p, p / n }'
