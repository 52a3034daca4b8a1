#!/usr/bin/env bash
# Runs the whole test suite on a fresh machine: set-up, the formatting check, the release build
# with every test, then a second build under AddressSanitizer and UndefinedBehaviorSanitizer for
# the sanitizer tests.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

# Formatting first, so a format slip fails in seconds; the set-up installs the formatter.
"$root/scripts/setup.sh" >/dev/null
"$root/scripts/check-format.sh"

"$root/scripts/build.sh" "$root/build/release"
ctest --test-dir "$root/build/release" --output-on-failure --parallel "$jobs"

"$root/scripts/build.sh" "$root/build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVA_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build/sanitize" --output-on-failure --parallel "$jobs" -L sanitize
