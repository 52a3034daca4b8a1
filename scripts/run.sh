#!/usr/bin/env bash
# Builds both deliverables, installs the plug-in bundle into ~/.vst3 (where VST3 hosts on Linux
# look for it) and starts the standalone program: scripts/run.sh [build-folder]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
buildDir=${1:-$root/build/release}

"$root/scripts/build.sh" "$buildDir"

artefacts="$buildDir/RuvaVesk_artefacts/Release"
bundle="$artefacts/VST3/Marlow Ruva Vesk.vst3"
program="$artefacts/Standalone/Marlow Ruva Vesk"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Marlow Ruva Vesk.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "installed $HOME/.vst3/Marlow Ruva Vesk.vst3"

exec "$program"
