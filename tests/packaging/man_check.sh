#!/bin/sh
# The man page's sections, as a reader looks them up: they come in the usual order, ENVIRONMENT
# has an entry for every variable the program reads by name and says where the scale comes from
# (SPYGLINT_SCALE, GDK_SCALE, the Xft.dpi resource), and SEE ALSO names the README's installed
# file (tests/packaging/deb_check.sh checks that the package holds every file the page names).
#   man_check.sh SOURCE_DIR
set -eu
source=$1
page="$source/packaging/spyglint.1"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The roff lines of section "$1", without the section's own heading.
section() {
    awk -v name="$1" '/^\.SH / { title = $0; sub(/^\.SH +/, "", title); gsub(/"/, "", title)
        inside = title == name; next } inside' "$page"
}
# The first word of each .TP entry's tag line, without its font request.
tags() {
    section "$1" | awk 'tag { sub(/^\.(B|I|BR|IR|RB|RI) +/, ""); print $1; tag = 0 } /^\.TP/ { tag = 1 }'
}

sections=$(sed -n 's/^\.SH //p' "$page" | tr -d '"' | tr '\n' ',')
[ "$sections" = "NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,ENVIRONMENT,FILES,EXAMPLES,SEE ALSO," ] ||
    fail "the sections are $sections"

environment=$(tags ENVIRONMENT)
# The variables the program reads by name, with those it reads through helpers.
read_by_name=$(grep -rhoE 'getenv\("[A-Za-z0-9_]+"\)' "$source/kit" "$source/app" "$source/settings" \
    "$source/tray" "$source/eyedropper" "$source/magnifier" "$source/layout" "$source/common" |
    sed 's/.*("\(.*\)")/\1/' | sort -u)
for variable in $(printf '%s\n' $read_by_name HOME XDG_CONFIG_HOME SPYGLINT_TRAY SPYGLINT_SCALE GDK_SCALE |
    sort -u); do
    echo "$environment" | grep -qx "$variable" || fail "ENVIRONMENT has no entry for $variable"
done
section ENVIRONMENT | grep -q 'Xft\.dpi' || fail "ENVIRONMENT does not say how the Xft.dpi resource sets the scale"
section "SEE ALSO" | grep -qx '\.I /usr/share/doc/spyglint/README\.md' ||
    fail "SEE ALSO does not name /usr/share/doc/spyglint/README.md"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "man page: all checks passed"
