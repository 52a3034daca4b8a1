# The decisions of scripts/setup.sh and scripts/build.sh that depend only on what they are given,
# kept apart so that tests/setup can check them without installing anything. Sourced, not run.

# The folder that keeps the JUCE tree: $RUVA_CACHE, else marlow-ruva-vesk in the user's cache
# folder ($XDG_CACHE_HOME, else ~/.cache). cmake/JuceTree.cmake gives CMake the same default.
ruvaCacheDir() {
    echo "${RUVA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/marlow-ruva-vesk}"
}

juceTreeDir() {
    echo "$(ruvaCacheDir)/juce-8.0.6+ds"
}

# The newest Debian revision of the juce 8.0.6 source package in `apt-cache showsrc juce` output
# (on standard input). The archive keeps only the current revision of a suite, so none is pinned.
newestJuceVersion() {
    local found best="" v
    found=$(awk '/^Package:/ { p = $2 } /^Version:/ && p == "juce" { print $2 }' | sort -u | paste -sd ' ')
    for v in $found; do
        case $v in
            8.0.6+ds-[0-9]*) ;;
            *) continue ;;
        esac
        if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
    done
    if [ -z "$best" ]; then
        echo "setup: the archive offers no juce 8.0.6+ds source package; found: ${found:-nothing}" >&2
        return 1
    fi
    echo "$best"
}

# The address of the machine's own Debian bookworm archive, from the apt sources under the given
# folder (/etc/apt by default): deb822 .sources files first, then one-line entries, whose options
# in brackets ("deb [signed-by=...] URL bookworm main") are skipped.
debianMirror() {
    local apt=${1:-/etc/apt} uri=""
    local stanzas=() lines=() f
    for f in "$apt"/sources.list.d/*.sources; do [ -f "$f" ] && stanzas+=("$f"); done
    for f in "$apt"/sources.list "$apt"/sources.list.d/*.list; do [ -f "$f" ] && lines+=("$f"); done

    if [ ${#stanzas[@]} -gt 0 ]; then
        uri=$(awk 'BEGIN { RS = ""; FS = "\n" }
            {
                types = ""; suites = ""; uris = ""; enabled = ""
                for (i = 1; i <= NF; i++) {
                    if ($i ~ /^[ \t]*#/ || index($i, ":") == 0) continue
                    key = tolower(substr($i, 1, index($i, ":") - 1))
                    value = " " substr($i, index($i, ":") + 1) " "
                    gsub(/[ \t]+/, " ", value)
                    if (key == "types") types = value
                    else if (key == "suites") suites = value
                    else if (key == "uris") uris = value
                    else if (key == "enabled") enabled = tolower(value)
                }
                if (enabled == " no " || types !~ / deb(-src)? / || suites !~ / bookworm /) next
                split(uris, u, " ")
                if (u[1] != "") { print u[1]; exit }
            }' "${stanzas[@]}")
    fi
    if [ -z "$uri" ] && [ ${#lines[@]} -gt 0 ]; then
        uri=$(awk '{
                sub(/#.*/, "")
                gsub(/\[[^]]*\]/, " ")
                if (($1 == "deb" || $1 == "deb-src") && $3 == "bookworm") { print $2; exit }
            }' "${lines[@]}")
    fi
    if [ -z "$uri" ]; then
        echo "setup: no Debian bookworm apt source found under $apt" >&2
        return 1
    fi
    echo "$uri"
}

# Compiler jobs for a machine with this many cores and this much available memory in kB: JUCE's
# module units take up to 3 GB each (under the sanitizers), so more jobs than memory allows end
# in the kernel's out-of-memory killer. A count asked for (CMake's CMAKE_BUILD_PARALLEL_LEVEL, a
# whole number above 0) takes the place of the cores; anything else there is not a count.
buildJobs() {
    local cores=$1 availableKb=${2:-0} asked=${3:-}
    local byMemory=$((availableKb / (3 * 1024 * 1024)))
    case $asked in
        '' | *[!0-9]*) ;;
        *) if [ "$((10#$asked))" -gt 0 ]; then cores=$((10#$asked)); fi ;;
    esac
    local jobs=$((cores < byMemory ? cores : byMemory))
    echo $((jobs > 0 ? jobs : 1))
}

# The build's jobs on this machine, with the count the environment asks for.
machineBuildJobs() {
    buildJobs "$(nproc)" "$(availableMemoryKb)" "${CMAKE_BUILD_PARALLEL_LEVEL:-}"
}

# The memory the kernel could give new work without swapping, in kB (its total on kernels that
# do not say).
availableMemoryKb() {
    awk '/^MemAvailable:/ { a = $2 } /^MemTotal:/ { t = $2 } END { print (a != "" ? a : t) + 0 }' "${1:-/proc/meminfo}"
}
