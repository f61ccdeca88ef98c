#!/bin/sh
# Builds the Debian package from this build (scripts/make-deb) and checks it as a user and
# Debian's tools would: the files it holds, their owner and sums, the Depends line, the desktop
# entry, the AppStream entry, the man page against the program's usage text and the files it
# names, the stripped program that keeps its identity notes and records the folder of its
# pictures, and lintian with no error.
#   deb_check.sh SOURCE_DIR BUILD_DIR
# Ends with 77 (a skip) when a tool the check needs is missing; `make deb` and `make test`
# install them (scripts/packages-deb.txt).
set -eu
source=$1
build=$2

for tool in dpkg-deb dpkg-shlibdeps dpkg-gencontrol lintian appstreamcli desktop-file-validate \
    readelf; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool not found (scripts/packages-deb.txt)"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/spyglint-deb-check.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

deb=$("$source/scripts/make-deb" "$build" "$work" | tail -n 1)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
[ "$deb" = "$work/spyglint_${version}-1_${arch}.deb" ] || fail "package named $deb"
[ -f "$deb" ] || { echo "FAIL: no package"; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "version is not the project's $version"

# The files, owned by root whoever built the package.
dpkg-deb -c "$deb" >"$work/list"
for file in usr/lib/spyglint/spyglint usr/lib/spyglint/icons/spyglint8.png \
    usr/lib/spyglint/icons/icon_magnifier.png usr/lib/spyglint/icons/icon_eyedropper.png \
    usr/share/icons/hicolor/16x16/apps/spyglint.png \
    usr/share/icons/hicolor/32x32/apps/spyglint.png \
    usr/share/icons/hicolor/48x48/apps/spyglint.png \
    usr/share/applications/spyglint.desktop \
    usr/share/metainfo/com.quorvane.spyglint.metainfo.xml \
    usr/share/man/man1/spyglint.1.gz usr/share/doc/spyglint/copyright \
    usr/share/doc/spyglint/changelog.Debian.gz usr/share/doc/spyglint/README.md; do
    grep -q "^-[^ ]* root/root .* \./$file\$" "$work/list" || fail "$file missing"
done
grep -q '^l[^ ]* root/root .* \./usr/bin/spyglint -> \.\./lib/spyglint/spyglint$' "$work/list" ||
    fail "usr/bin/spyglint is not the link to the program"
awk '$2 != "root/root" { print "FAIL: not owned by root: " $0; bad = 1 } END { exit bad }' \
    "$work/list" || failures=$((failures + 1))

# Depends: the libraries the program links, found by dpkg-shlibdeps, and the D-Bus library it
# loads when it first uses a session bus.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libstdc++6 libxcb1 libxcb-shm0 libpng16-16 libfreetype6 libfontconfig1 \
    libsystemd0; do
    echo "$depends" | tr ',' '\n' | grep -q "^ *$package\( \|$\)" || fail "Depends lacks $package"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/DEBIAN"
(cd "$root" && md5sum --quiet -c "$work/DEBIAN/md5sums") || fail "md5sums do not match"
summed=$(wc -l <"$work/DEBIAN/md5sums")
files=$(cd "$root" && find . -type f | wc -l)
[ "$summed" = "$files" ] || fail "md5sums lists $summed of $files files"

desktop-file-validate "$root/usr/share/applications/spyglint.desktop" || fail "desktop entry"
grep -qx 'Exec=/usr/bin/spyglint' "$root/usr/share/applications/spyglint.desktop" ||
    fail "desktop entry does not start /usr/bin/spyglint"
metainfo="$root/usr/share/metainfo/com.quorvane.spyglint.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "AppStream entry"
grep -q '<launchable type="desktop-id">spyglint.desktop</launchable>' "$metainfo" ||
    fail "AppStream entry does not launch the desktop entry"

# The program: stripped, its identity notes kept.
program="$root/usr/lib/spyglint/spyglint"
readelf -W -S "$program" | grep -q '\.symtab' && fail "program not stripped"
readelf -W -S "$program" | grep -q '\.note\.kit\.identity' || fail "program lost its identity notes"

# Started through its link, the program prints its usage text and records its own folder, where
# its pictures are, in the settings file.
home="$work/home"
mkdir -p "$home"
env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" \
    "$root/usr/bin/spyglint" -h >"$work/usage" 2>&1 || fail "spyglint -h failed"
grep -q 'Usage: Spyglint' "$work/usage" || fail "spyglint -h printed no usage: $(cat "$work/usage")"
grep -aqF "$root/usr/lib/spyglint" "$home/config/x-vnd.quorvane.Spyglint_settings" ||
    fail "the settings do not record the program's folder"
[ -f "$root/usr/lib/spyglint/icons/spyglint8.png" ] || fail "no pictures beside the program"

# Each option of the usage text has its entry in the man page.
gzip -dc "$root/usr/share/man/man1/spyglint.1.gz" | sed 's/\\-/-/g' >"$work/man"
options=$(grep -o -- '--[a-z][a-z-]*' "$work/usage" | sort -u)
[ -n "$options" ] || fail "no options in the usage text"
for option in $options; do
    awk -v option="$option" 'tagged && ($2 == option || $2 == option ",") { found = 1 }
        { tagged = $1 == ".TP" } END { exit !found }' "$work/man" ||
        fail "the man page has no entry for $option"
done

# Every file or folder under /usr that the man page names (SEE ALSO's README, FILES) is in the package.
named=$(grep -o '/usr/[A-Za-z0-9_./-]*' "$work/man" | sort -u)
[ -n "$named" ] || fail "the man page names no file under /usr"
for path in $named; do
    [ -e "$root$path" ] || fail "the man page names $path, which the package does not hold"
done

# lintian: no error (E:), and no warning that is not overridden in packaging/debian.
lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || fail "lintian failed"
grep '^[EW]:' "$work/lintian" && fail "lintian reported the lines above"

if [ "$failures" -ne 0 ]; then
    echo "lintian said:"
    cat "$work/lintian"
    echo "$failures check(s) failed"
    exit 1
fi
echo "package $deb: all checks passed"
