#!/usr/bin/env bash
# Configures and builds the project: scripts/build.sh [build-folder] [extra CMake arguments...]
# The folder defaults to build/release. Runs the set-up first, which is quick once done.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/setup-lib.sh"
juceDir=$("$root/scripts/setup.sh" | tail -n 1)
buildDir=${1:-$root/build/release}
shift || true
cmake -S "$root" -B "$buildDir" -G Ninja -DRUVA_JUCE_DIR="$juceDir" "$@" >/dev/null
# As many compilers as there are cores (or as CMAKE_BUILD_PARALLEL_LEVEL asks) and, at 3 GB
# each, memory for.
cmake --build "$buildDir" --parallel "$(machineBuildJobs)"
