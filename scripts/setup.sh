#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine and prepares the JUCE tree.
# Safe to run again: it installs only what is missing and fetches JUCE only once.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/setup-lib.sh"
cache=$(ruvaCacheDir)
juceDir=$(juceTreeDir)

if [ "$(id -u)" -eq 0 ]; then asRoot=(); else asRoot=(sudo); fi

packages=(
    build-essential cmake ninja-build pkg-config dpkg-dev
    libasound2-dev libflac-dev libfontconfig-dev libfreetype-dev
    libbz2-dev libgl-dev libgtk-3-dev libjpeg-dev libpng-dev libvorbis-dev
    libwebkit2gtk-4.1-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev zlib1g-dev
    googletest libgtest-dev libbenchmark-dev
    libhwy-dev
    # The formatter scripts/check-format.sh holds the C++ files to.
    clang-format
    xvfb xauth x11-utils
    chromium
    # The browser view's engine, which JUCE loads when an editor opens (by the unversioned
    # library names, which libwebkit2gtk-4.1-dev and libgtk-3-dev above provide).
    libwebkit2gtk-4.1-0
)
# The page's fonts and its test driver come from npm; Debian's Node.js serves where none is installed.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
# The list alone, for tests/setup, which checks with apt that installing it removes nothing.
if [ "${1:-}" = --print-packages ]; then printf '%s\n' "${packages[@]}"; exit 0; fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

aptUpdated=false
if [ ${#missing[@]} -gt 0 ]; then
    "${asRoot[@]}" apt-get update -q
    aptUpdated=true
    # --no-remove: a package that would take one of the machine's own away stops the set-up instead.
    DEBIAN_FRONTEND=noninteractive "${asRoot[@]}" apt-get install -y -q --no-install-recommends --no-remove "${missing[@]}"
fi

# Bookworm's JUCE is 7.0.5, which lacks the web bridge; the 8.0.6 source package comes from trixie.
# Only a deb-src entry is added: a binary entry would let later installs pull trixie's libc.
trixieSource=/etc/apt/sources.list.d/trixie-src.sources

if [ ! -f "$juceDir/.ready" ]; then
    if [ ! -f "$trixieSource" ]; then
        mirror=$(debianMirror)
        printf 'Types: deb-src\nURIs: %s\nSuites: trixie\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$mirror" | "${asRoot[@]}" tee "$trixieSource" >/dev/null
        aptUpdated=false
    fi
    $aptUpdated || "${asRoot[@]}" apt-get update -q
    juceVersion=$(apt-cache showsrc juce | newestJuceVersion)
    mkdir -p "$cache"
    work=$(mktemp -d "$cache/fetch.XXXXXX")
    # Unpacking applies Debian's patches, which make JUCE use the system's codec and image libraries.
    (cd "$work" && apt-get source -q "juce=$juceVersion")
    rm -rf "$juceDir"
    mv "$work/juce-8.0.6+ds" "$juceDir"
    rm -rf "$work"
    touch "$juceDir/.ready"
fi

# The npm packages of the committed lock file, again only when the lock file has changed.
root=$(cd "$here/.." && pwd)
if [ ! -f "$root/node_modules/.package-lock.json" ] || [ "$root/package-lock.json" -nt "$root/node_modules/.package-lock.json" ]; then
    (cd "$root" && npm ci --no-audit --no-fund) >&2
fi

echo "$juceDir"
