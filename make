#!/bin/sh
# ./make TARGET... runs make TARGET... in this folder, also where make is not installed yet (a
# fresh Debian): it first installs make with everything else the targets need
# (scripts/ensure-packages), then hands over to make, whose targets check their packages again.
#   ./make run      ./make test      (any target of the Makefile)
set -eu
here=$(cd "$(dirname "$0")" && pwd -P)

# make on PATH, other than this file (PATH may hold ".").
find_make() {
    IFS=:
    for dir in $PATH; do
        [ -n "$dir" ] || dir=.
        if [ -f "$dir/make" ] && [ -x "$dir/make" ] &&
            [ "$(cd "$dir" 2>/dev/null && pwd -P)" != "$here" ]; then
            unset IFS
            echo "$dir/make"
            return 0
        fi
    done
    unset IFS
    return 1
}

if ! program=$(find_make); then
    targets=""
    for argument in "$@"; do
        case "$argument" in
            build | run | test | bench | deb | format) targets="$targets $argument" ;;
            all | install) targets="$targets build" ;;
        esac
    done
    "$here/scripts/ensure-packages" ${targets:-build}
    program=$(find_make) || { echo "./make: make is still not on PATH ($PATH)" >&2; exit 1; }
fi
cd "$here"
exec "$program" "$@"
