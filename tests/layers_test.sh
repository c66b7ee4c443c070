#!/usr/bin/env bash
# Each layer includes only from itself and the layers below it; the two
# foundations, terminal/ and arithmetic/, never include each other. The
# compiler cannot tell: every library's include path is the project's root.
#
#   tests/layers_test.sh PROJECT_ROOT
set -euo pipefail
cd "$1"
# A layer and the layers it may include from.
declare -A may=(
    [terminal]="terminal"
    [arithmetic]="arithmetic"
    [console]="console terminal arithmetic"
    [dialogue]="dialogue console terminal arithmetic"
    [lifecycle]="lifecycle dialogue console terminal arithmetic"
)
wrong=0
for layer in "${!may[@]}"; do
    while IFS= read -r found; do
        file=${found%%:*}
        included=$(sed -n 's/.*#include "\([a-z_]*\)\/.*/\1/p' <<<"$found")
        [ -n "$included" ] || continue
        if [[ " ${may[$layer]} " != *" $included "* ]]; then
            echo "$found: $layer/ may not include from $included/"
            wrong=1
        fi
    done < <(grep -Hn '#include "' "$layer"/*.h "$layer"/*.cpp)
done
# main.cpp sees only the top layer.
if grep -n '#include "' main.cpp | grep -v '"lifecycle/'; then
    echo "main.cpp may include only from lifecycle/"
    wrong=1
fi
exit $wrong
