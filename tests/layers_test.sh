#!/usr/bin/env bash
# Each layer includes only from itself and the layers below it; the two
# foundations, terminal/ and arithmetic/, never include each other. The
# compiler cannot tell: every library's include path is the project's root.
# And only the host (host/posix/) and the layer that owns the process
# (lifecycle/) touch the operating system: no other layer includes a header
# of its calls, so a second host is a folder beside host/posix/.
#
#   tests/layers_test.sh PROJECT_ROOT
set -euo pipefail
cd "$1"
# A layer and the layers it may include from.
declare -A may=(
    [terminal]="terminal"
    [arithmetic]="arithmetic"
    [host/posix]="host terminal"
    [console]="console terminal arithmetic"
    [dialogue]="dialogue console terminal arithmetic"
    [lifecycle]="lifecycle dialogue console host terminal arithmetic"
)
wrong=0
for layer in "${!may[@]}"; do
    while IFS= read -r found; do
        included=$(sed -n 's/.*#include "\([a-z_]*\)\/.*/\1/p' <<<"$found")
        [ -n "$included" ] || continue
        if [[ " ${may[$layer]} " != *" $included "* ]]; then
            echo "$found: $layer/ may not include from $included/"
            wrong=1
        fi
    done < <(grep -Hn '#include "' "$layer"/*.h "$layer"/*.cpp)
done
# The headers of the operating system's calls (descriptors, terminals,
# waits, signals, clocks and sleeps, processes).
system_headers='unistd\.h|termios\.h|poll\.h|fcntl\.h|signal\.h|csignal|sys/[a-z_]*\.h|time\.h|ctime|chrono|thread|pthread\.h|dirent\.h|cstdio|stdio\.h|fstream|iostream'
for layer in terminal arithmetic console dialogue; do
    if grep -HnE "#include <($system_headers)>" "$layer"/*.h "$layer"/*.cpp; then
        echo "$layer/ may not touch the operating system: that is the host's (host/posix/)"
        wrong=1
    fi
done
# main.cpp sees only the top layer.
if grep -n '#include "' main.cpp | grep -v '"lifecycle/'; then
    echo "main.cpp may include only from lifecycle/"
    wrong=1
fi
exit $wrong
