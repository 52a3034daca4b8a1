#!/usr/bin/env bash
# Checks that the repository's own C++ files follow its .clang-format, with Debian's clang-format
# (another version may format the same file differently). Lists the files that differ and fails;
# `clang-format -i` on each mends them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

differ=()
while IFS= read -r -d '' file; do
    clang-format --style=file "$file" | cmp -s - "$file" || differ+=("$file")
done < <(git ls-files -z -- 'Shared/*.cpp' 'Shared/*.h' 'Source/*.cpp' 'Source/*.h' \
    'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')

if [ ${#differ[@]} -gt 0 ]; then
    echo "These files do not follow .clang-format (clang-format -i mends them):" >&2
    printf '  %s\n' "${differ[@]}" >&2
    exit 1
fi
