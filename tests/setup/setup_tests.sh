#!/usr/bin/env bash
# Checks of the set-up's decisions that install nothing: tests/setup/setup_tests.sh CASE, for the
# cases juce_version, mirror, build_jobs, cache_dir and packages (CTest runs each on its own).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/scripts/setup-lib.sh"

failures=0
expectEqual() { # what expected actual
    if [ "$2" != "$3" ]; then
        echo "FAIL $1: expected '$2', got '$3'"
        failures=$((failures + 1))
    else
        echo "ok   $1"
    fi
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

juce_version() {
    expectEqual "the one revision offered" 8.0.6+ds-2 "$(newestJuceVersion < "$here/fixtures/showsrc-trixie.txt")"
    expectEqual "the newest of several, in Debian's order" 8.0.6+ds-10 "$(newestJuceVersion < "$here/fixtures/showsrc-several.txt")"

    local message status=0
    message=$(newestJuceVersion < "$here/fixtures/showsrc-without-8.0.6.txt" 2>&1 >/dev/null) || status=$?
    expectEqual "no 8.0.6 fails" 1 "$status"
    expectEqual "and names what was found" \
        "setup: the archive offers no juce 8.0.6+ds source package; found: 7.0.5+ds-1 8.0.8+ds-1" "$message"

    status=0
    message=$(newestJuceVersion < /dev/null 2>&1 >/dev/null) || status=$?
    expectEqual "no juce at all fails" 1 "$status"
    expectEqual "and says so" "setup: the archive offers no juce 8.0.6+ds source package; found: nothing" "$message"
}

mirror() {
    # One folder per machine, laid out as /etc/apt; each file is "name<TAB>contents".
    machine() {
        local dir=$scratch/$1 name text
        shift
        mkdir -p "$dir/sources.list.d"
        while [ $# -gt 0 ]; do
            name=$1 text=$2
            shift 2
            printf '%b' "$text" > "$dir/$name"
        done
        echo "$dir"
    }

    expectEqual "deb822, as Debian 12 installs it" http://deb.debian.org/debian "$(debianMirror "$(machine deb822 \
        sources.list.d/debian.sources 'Types: deb\n# http://snapshot.example/debian\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\n\nTypes: deb\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security\nComponents: main\n' \
        sources.list.d/trixie-src.sources 'Types: deb-src\nURIs: http://other.example/debian\nSuites: trixie\nComponents: main\n')")"

    expectEqual "deb822 with fields in another order and a disabled entry first" http://mirror.example/debian "$(debianMirror "$(machine deb822-order \
        sources.list.d/a.sources 'Enabled: no\nTypes: deb\nURIs: http://disabled.example/debian\nSuites: bookworm\n\nSuites: bookworm-security\nURIs: http://security.example/debian\nTypes: deb\n' \
        sources.list.d/b.sources 'suites: trixie bookworm\ncomponents: main\nuris: http://mirror.example/debian http://second.example/debian\ntypes: deb deb-src\n')")"

    expectEqual "a one-line source with options" http://mirror.example/debian "$(debianMirror "$(machine one-line \
        sources.list '# deb http://commented.example/debian bookworm main\ndeb http://security.example/debian-security bookworm-security main\ndeb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg arch=amd64] http://mirror.example/debian bookworm main contrib\n')")"

    expectEqual "options with spaces, in a .list file" http://spaced.example/debian "$(debianMirror "$(machine one-line-spaced \
        sources.list.d/debian.list '  deb [ arch=amd64 trusted=no ]\thttp://spaced.example/debian bookworm main # the archive\n')")"

    expectEqual "a one-line source when the deb822 files have none" http://mirror.example/debian "$(debianMirror "$(machine both \
        sources.list.d/trixie-src.sources 'Types: deb-src\nURIs: http://other.example/debian\nSuites: trixie\n' \
        sources.list 'deb http://mirror.example/debian bookworm main\n')")"

    local message status=0
    message=$(debianMirror "$(machine none sources.list.d/trixie-src.sources 'Types: deb-src\nURIs: http://other.example/debian\nSuites: trixie\n')" 2>&1 >/dev/null) || status=$?
    expectEqual "no bookworm source fails" 1 "$status"
    expectEqual "and says so" "setup: no Debian bookworm apt source found under $scratch/none" "$message"
}

build_jobs() {
    local gb=$((1024 * 1024))
    expectEqual "memory for more jobs than cores" 15 "$(buildJobs 15 $((64 * gb)))"
    expectEqual "cores for more jobs than memory" 7 "$(buildJobs 15 $((22 * gb)))"
    expectEqual "3 GB a job, rounded down" 2 "$(buildJobs 8 $((9 * gb - 1)))"
    expectEqual "at least one job" 1 "$(buildJobs 4 $((1 * gb)))"
    expectEqual "at least one job without a figure" 1 "$(buildJobs 4 "")"

    # A count asked for takes the place of the cores, never beyond what memory allows.
    expectEqual "fewer jobs asked for" 2 "$(buildJobs 15 $((64 * gb)) 2)"
    expectEqual "more jobs asked for than cores" 12 "$(buildJobs 4 $((64 * gb)) 12)"
    expectEqual "more jobs asked for than memory allows" 7 "$(buildJobs 15 $((22 * gb)) 12)"
    expectEqual "a count with a leading zero" 8 "$(buildJobs 15 $((64 * gb)) 08)"
    local notCount
    for notCount in "" 0 -3 abc "4 " 2.5; do
        expectEqual "'$notCount' is not a count" 15 "$(buildJobs 15 $((64 * gb)) "$notCount")"
    done
    expectEqual "the environment's count" 1 "$(CMAKE_BUILD_PARALLEL_LEVEL=1 machineBuildJobs)"
    expectEqual "the machine's own without one" "$(buildJobs "$(nproc)" "$(availableMemoryKb)")" "$(env -u CMAKE_BUILD_PARALLEL_LEVEL bash -c "source '$root/scripts/setup-lib.sh'; machineBuildJobs")"
    expectEqual "build.sh asks for the machine's jobs" 1 "$(grep -c -- '--parallel "$(machineBuildJobs)"' "$root/scripts/build.sh")"

    printf 'MemTotal:       32000000 kB\nMemFree:         1000000 kB\nMemAvailable:   20000000 kB\n' > "$scratch/meminfo"
    expectEqual "the memory available, not the free memory" 20000000 "$(availableMemoryKb "$scratch/meminfo")"
    printf 'MemTotal:       32000000 kB\nMemFree:         1000000 kB\n' > "$scratch/old-meminfo"
    expectEqual "the total on a kernel that gives no available figure" 32000000 "$(availableMemoryKb "$scratch/old-meminfo")"
}

cache_dir() {
    # CMake's default for the JUCE tree must be the folder the set-up fills.
    local row
    for row in "RUVA_CACHE=/tmp/ruva-cache XDG_CACHE_HOME=/tmp/xdg" "XDG_CACHE_HOME=/tmp/xdg" "HOME=/tmp/home" "RUVA_CACHE= XDG_CACHE_HOME= HOME=/tmp/home"; do
        expectEqual "with $row" \
            "$(env -u RUVA_CACHE -u XDG_CACHE_HOME $row bash -c "source '$root/scripts/setup-lib.sh'; juceTreeDir")" \
            "$(env -u RUVA_CACHE -u XDG_CACHE_HOME $row cmake -P "$root/cmake/JuceTree.cmake" 2>&1 | sed -n 's/^-- //p')"
    done
    expectEqual "RUVA_CACHE names the folder itself" /tmp/ruva-cache/juce-8.0.6+ds "$(RUVA_CACHE=/tmp/ruva-cache juceTreeDir)"
    expectEqual "XDG_CACHE_HOME is the parent of ours" /tmp/xdg/marlow-ruva-vesk/juce-8.0.6+ds "$(env -u RUVA_CACHE XDG_CACHE_HOME=/tmp/xdg bash -c "source '$root/scripts/setup-lib.sh'; juceTreeDir")"
}

packages() {
    local list
    list=$("$root/scripts/setup.sh" --print-packages)
    [ -n "$list" ] || { echo "FAIL the set-up printed no packages"; exit 1; }

    # apt's simulation of the set-up's install on a machine: nothing may be removed. First this
    # machine as it is, then this machine as a developer's may be, holding packages that others
    # of the list's kind conflict with (each in place of what it conflicts with).
    simulate() { # what status-file
        local out status=0
        out=$(apt-get -s -q -o Dir::State::status="$2" install --no-install-recommends $list 2>&1) || status=$?
        expectEqual "$1: apt can install the list" 0 "$status"
        expectEqual "$1: nothing is removed" "" "$(printf '%s\n' "$out" | sed -n 's/^Remv \([^ ]*\).*/\1/p' | paste -sd ' ')"
        [ "$status" -eq 0 ] || printf '%s\n' "$out" | tail -n 5
    }

    simulate "this machine" /var/lib/dpkg/status

    # The developer's packages are dpkg status entries of a fixture (their own dependencies left
    # out, so that the machine is sound whatever it holds); they take the place of this machine's
    # packages they conflict with and of those that conflict with them.
    local developer=$here/fixtures/developer-status.txt status=$scratch/status
    awk 'BEGIN { RS = ""; FS = "\n"; ORS = "\n\n" }
        function names(line) {
            line = substr(line, index(line, ":") + 1)
            gsub(/\([^)]*\)|\[[^]]*\]/, "", line)
            gsub(/[|,]/, " ", line)
            return " " line " "
        }
        FILENAME == ARGV[1] {
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^Package: /) { held[++n] = substr($i, 10); gone[substr($i, 10)] = 1 }
                if ($i ~ /^(Conflicts|Breaks): /) { split(names($i), c, " "); for (k in c) gone[c[k]] = 1 }
            }
            print
            next
        }
        {
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^Package: / && (substr($i, 10) in gone)) next
                if ($i ~ /^(Conflicts|Breaks): /)
                    for (h = 1; h <= n; h++)
                        if (index(names($i), " " held[h] " ")) next
            }
            print
        }' "$developer" /var/lib/dpkg/status > "$status"

    simulate "a developer's machine" "$status"
}

"$1"
[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
