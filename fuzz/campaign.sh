#!/usr/bin/env bash
# A fuzzing campaign: every target (or the ones named) for a number of
# executions or seconds, across N workers, each worker a libFuzzer process
# of its own on a shared working corpus seeded from fuzz/corpus/NAME/.
#
#   fuzz/campaign.sh [-j WORKERS] [-r RUNS | -s SECONDS] [-b BUILD] [TARGET...]
#                    [-- LIBFUZZER-FLAG...]
#
#   -j  workers per target, all targets at once (default 4); the workers of
#       all targets run side by side, WORKERS x targets processes in all
#   -r  executions per target, shared among its workers
#   -s  seconds per target (default 60)
#   -b  the fuzzing build (default build/fuzz, configured with
#       CXX=clang++ cmake -S . -B build/fuzz -DKELVARO_FUZZ=ON -DKELVARO_SANITIZE=ON)
#
# A target's dictionary, fuzz/NAME.dict without _fuzz, is used where there
# is one; flags after -- go to every worker (-len_control=0, say).
#
# Prints, per target, the executions done, the time and rate, and every
# finding: a crash, leak, timeout or out-of-memory input saved by libFuzzer
# under fuzz/findings/, or a worker that failed. Exits 1 if there was any.
set -euo pipefail
cd "$(dirname "$0")/.."

workers=4
runs=""
seconds=60
build=build/fuzz
while getopts "j:r:s:b:" option; do
    case $option in
    j) workers=$OPTARG ;;
    r) runs=$OPTARG; seconds="" ;;
    s) seconds=$OPTARG; runs="" ;;
    b) build=$OPTARG ;;
    *) sed -n '2,21p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

targets=()
while [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; do targets+=("$1"); shift; done
[ "${1:-}" = -- ] && shift
extra=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=()
    for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

cmake --build "$build" -j"$workers" --target "${targets[@]}" >/dev/null

max_len_of() {
    local length
    length=$(awk -v t="$1" '$1 == t { print $2 }' fuzz/targets)
    echo "${length:-512}"
}

findings=fuzz/findings
mkdir -p "$findings"
logs=$(mktemp -d)
declare -A started

for target in "${targets[@]}"; do
    corpus=${target%_fuzz}
    work=$build/fuzz/corpus/$corpus
    mkdir -p "$work"
    limit=()
    if [ -n "$runs" ]; then
        limit=(-runs=$(((runs + workers - 1) / workers)))
    else
        limit=(-max_total_time="$seconds")
    fi
    dictionary=()
    [ -f "fuzz/$corpus.dict" ] && dictionary=(-dict="fuzz/$corpus.dict")
    started[$target]=$SECONDS
    for ((w = 1; w <= workers; ++w)); do
        # Workers differ by seed; new inputs go to the shared working corpus,
        # the seeds are only read. No input takes more than a fraction of a
        # second: one that takes 30 is a hang.
        "$build/fuzz/$target" "${limit[@]}" -max_len="$(max_len_of "$target")" \
            -seed=$((RANDOM * 32768 + RANDOM + w)) -timeout=30 -print_final_stats=1 \
            -artifact_prefix="$findings/$target-" "${dictionary[@]}" "${extra[@]}" \
            "$work" "fuzz/corpus/$corpus" >"$logs/$target.$w.log" 2>&1 &
        echo $! >"$logs/$target.$w.pid"
    done
done

failed=0
total=0
printf '%-24s %14s %8s %12s  %s\n' target executions seconds "per second" findings
for target in "${targets[@]}"; do
    executed=0
    problems=()
    for ((w = 1; w <= workers; ++w)); do
        log=$logs/$target.$w.log
        if ! wait "$(cat "$logs/$target.$w.pid")"; then
            problems+=("worker $w failed: $(grep -m1 -E '^==[0-9]+==|^SUMMARY|Test unit written' "$log" || tail -n 1 "$log")")
            cp "$log" "$findings/$target-worker$w.log"
        fi
        count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        executed=$((executed + ${count:-0}))
    done
    elapsed=$((SECONDS - started[$target]))
    [ "$elapsed" -gt 0 ] || elapsed=1
    total=$((total + executed))
    note=none
    if [ ${#problems[@]} -gt 0 ]; then
        failed=1
        note=$(printf '%s; ' "${problems[@]}")
    fi
    printf '%-24s %14d %8d %12d  %s\n' "$target" "$executed" "$elapsed" $((executed / elapsed)) "$note"
done
printf '%-24s %14d\n' total "$total"
rm -rf "$logs"
exit $failed
