# Sourced by the timing scripts of bench/: a command's wall time in seconds,
# and the best of three runs, which on a busy machine is the least disturbed.
calc() { awk "BEGIN { print $* }"; }
seconds() { local start end; start=$(date +%s.%N); "$@"; end=$(date +%s.%N); calc "$end - $start"; }
best() {
    local b="" t
    for _ in 1 2 3; do
        t=$(seconds "$@")
        if [ -z "$b" ] || [ "$(calc "($t < $b) ? 1 : 0")" = 1 ]; then b=$t; fi
    done
    echo "$b"
}
