#!/usr/bin/env bash
# Every path and every code name that ARCHITECTURE.md gives in backticks
# exists: a path in the tree, a name in the sources. The map goes stale with
# each change it is not told of; this keeps it from pointing at nothing.
#
#   tests/map_test.sh PROJECT_ROOT [MAP]
# A name is looked for as a word in the sources, scripts and build files;
# Type::member is two names. What is neither a path nor a name (a control
# sequence, a command line, a text of the program's own) is not checked.
set -euo pipefail
cd "$1"
map=${2:-ARCHITECTURE.md}
sources=$(git ls-files --cached --others --exclude-standard 2>/dev/null || find . -path ./build -prune -o -type f -print | sed 's|^\./||')
sources=$(grep -E '\.(h|cpp|sh|cmake|txt|json|js|awk)$|^scripts/|/CMakeLists\.txt$|^CMakeLists\.txt$' <<<"$sources" | grep -v '^build/')
missing=0
while IFS= read -r token; do
    [ -n "$token" ] || continue
    if [[ $token =~ ^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]*)+$ ]] || [[ $token =~ ^[A-Za-z0-9_-]+\.(h|cpp|sh|md|txt|json|cmake|1|awk)$ ]]; then
        # A path from the root (a folder ends in /), or a file named alone.
        path=${token%/}
        if [[ $path == */* ]]; then
            [ -e "$path" ] && continue
        else
            grep -qE "(^|/)${path//./\\.}$" <<<"$sources" && continue
            [ -e "$path" ] && continue
        fi
        echo "$map names the path $token, which is not in the tree"
        missing=1
    elif [[ $token =~ ^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_~][A-Za-z0-9_]*)*(\(\))?$ ]]; then
        name=${token%()}
        for part in ${name//::/ }; do
            # shellcheck disable=SC2086
            if ! grep -qw -- "$part" $sources; then
                echo "$map names $token, and no source has $part"
                missing=1
            fi
        done
    fi
done < <(grep -o '`[^`]*`' "$map" | tr -d '`' | sort -u)
exit $missing
