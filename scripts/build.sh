#!/usr/bin/env bash
# Configures and builds the project: scripts/build.sh [build-folder] [extra CMake arguments...]
# The folder defaults to build/release. Runs the set-up first, which is quick once done.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
juceDir=$("$root/scripts/setup.sh" | tail -n 1)
buildDir=${1:-$root/build/release}
shift || true
cmake -S "$root" -B "$buildDir" -G Ninja -DRUVA_JUCE_DIR="$juceDir" "$@" >/dev/null
cmake --build "$buildDir" --parallel "$(nproc)"
