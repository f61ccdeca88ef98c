#!/bin/sh
# The set-up of a fresh machine (./make, scripts/ensure-packages, the Makefile's targets), run
# against stand-ins of apt-get, dpkg-query, update-alternatives, sudo, id and make that record
# what they are asked, on a PATH that holds nothing else but the plain tools the scripts use: no
# package is installed and nothing outside a scratch folder changes.
#   setup_check.sh SOURCE_DIR
set -u
source=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/spyglint-setup-check.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Captured before PATH is narrowed: the real tools the scripts run, and make for `make -n`.
real_make=$(command -v make || true)
plain_tools="sh cat grep sed awk tr sort uniq tee mktemp rm mkdir env dirname head tail cut wc chmod"

# A case: its folder ($case) with the stand-ins in $case/bin, the system's state in files:
#   installed       the installed packages, one a line
#   choices         update-alternatives' selections ("name mode value"), alternatives: "name path"
#   uid             what id -u says
#   log             each call of a stand-in, one a line
#   no-lists        (when there) apt-get install finds no package until apt-get update
#   locked          (when there) apt-get install fails on the dpkg lock
#   session-switch  (when there) installing switches x-session-manager to startlxqt and brings
#                   in x-terminal-emulator, as lxqt-session's and qterminal's scripts would
new_case() {
    case="$work/$1"
    mkdir -p "$case/bin"
    for tool in $plain_tools; do
        ln -s "$(command -v "$tool")" "$case/bin/$tool"
    done
    : >"$case/installed"
    : >"$case/log"
    echo 0 >"$case/uid"
    printf '%s\n' "x-session-manager auto /usr/bin/openbox-session" \
        "x-window-manager auto /usr/bin/openbox" >"$case/choices"
    printf '%s\n' "x-session-manager /usr/bin/openbox-session" \
        "x-window-manager /usr/bin/openbox" >"$case/alternatives"

    cat >"$case/bin/apt-get" <<'STANDIN'
#!/bin/sh
echo "apt-get $*" >>"$CASE/log"
command=""
packages=""
while [ $# -gt 0 ]; do
    case "$1" in
        -o) shift ;;
        -*) ;;
        *) if [ -z "$command" ]; then command=$1; else packages="$packages $1"; fi ;;
    esac
    shift
done
case "$command" in
    update) rm -f "$CASE/no-lists" ;;
    install)
        if [ -e "$CASE/locked" ]; then
            echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)"
            exit 100
        fi
        if [ -e "$CASE/no-lists" ]; then
            for package in $packages; do echo "E: Unable to locate package $package"; done
            exit 100
        fi
        for package in $packages; do
            echo "$package" >>"$CASE/installed"
            if [ "$package" = make ]; then
                printf '#!/bin/sh\necho "make $*" >>"$CASE/log"\n' >"$CASE/bin/make"
                chmod +x "$CASE/bin/make"
            fi
        done
        if [ -e "$CASE/session-switch" ]; then
            sed -i 's|^x-session-manager .*|x-session-manager auto /usr/bin/startlxqt|' "$CASE/choices"
            echo "x-terminal-emulator auto /usr/bin/qterminal" >>"$CASE/choices"
            printf '%s\n' "x-session-manager /usr/bin/startlxqt" \
                "x-terminal-emulator /usr/bin/qterminal" >>"$CASE/alternatives"
        fi
        ;;
esac
STANDIN
    cat >"$case/bin/dpkg-query" <<'STANDIN'
#!/bin/sh
# dpkg-query -W -f=FORMAT PACKAGE...: known packages with their state, the others on stderr.
status=0
for package in "$@"; do
    case "$package" in -*) continue ;; esac
    if grep -qx "$package" "$CASE/installed"; then
        echo "$package installed"
    elif grep -qx "$package" "$CASE/removed" 2>/dev/null; then
        echo "$package config-files"
    else
        echo "dpkg-query: no packages found matching $package" >&2
        status=1
    fi
done
exit $status
STANDIN
    cat >"$case/bin/update-alternatives" <<'STANDIN'
#!/bin/sh
case "$1" in
    --get-selections) cat "$CASE/choices" ;;
    --list) sed -n "s|^$2 ||p" "$CASE/alternatives" ;;
    --set)
        echo "update-alternatives $*" >>"$CASE/log"
        sed -i "s|^$2 .*|$2 manual $3|" "$CASE/choices"
        ;;
    *) exit 2 ;;
esac
STANDIN
    cat >"$case/bin/id" <<'STANDIN'
#!/bin/sh
cat "$CASE/uid"
STANDIN
    chmod +x "$case/bin/apt-get" "$case/bin/dpkg-query" "$case/bin/update-alternatives" \
        "$case/bin/id"
}

with_sudo() {
    cat >"$case/bin/sudo" <<'STANDIN'
#!/bin/sh
echo "sudo $*" >>"$CASE/log"
exec "$@"
STANDIN
    chmod +x "$case/bin/sudo"
}

# Runs "$@" in the case's world (NAME=VALUE words first set variables); output in $case/out,
# exit status in $status.
in_case() {
    env -i PATH="$case/bin" CASE="$case" HOME="$case" TMPDIR="$case" "$@" >"$case/out" 2>&1
    status=$?
}

# The packages of the case's apt-get install calls, one a line, in order.
installs() {
    awk '$1 == "apt-get" && / install / { for (i = 2; i <= NF; i++) if ($i == "-o") i++; else if ($i !~ /^-/ && $i != "install") print $i }' \
        "$case/log"
}
install_calls() {
    grep -c '^apt-get .* install ' "$case/log"
}

# Each target asks for what it needs, in one install: every apt-get call without recommended
# packages and with a bounded wait for the dpkg lock.
#   target  DISPLAY  packages it asks for   packages it leaves out
while IFS='|' read -r target display wanted unwanted; do
    new_case "target-$target${display:+-display}"
    if [ -n "$display" ]; then
        in_case DISPLAY="$display" "$source/scripts/ensure-packages" "$target"
    else
        in_case "$source/scripts/ensure-packages" "$target"
    fi
    label="ensure-packages $target${display:+ with DISPLAY}"
    [ "$status" -eq 0 ] || fail "$label failed: $(cat "$case/out")"
    [ "$(install_calls)" = 1 ] || fail "$label: $(install_calls) apt-get install calls: $(cat "$case/log")"
    asked=$(installs)
    for package in $wanted; do
        echo "$asked" | grep -qx -- "$package" || fail "$label does not install $package"
    done
    for package in $unwanted; do
        echo "$asked" | grep -qx -- "$package" && fail "$label installs $package, which it does not need"
    done
    [ -z "$(echo "$asked" | sort | uniq -d)" ] || fail "$label names a package twice"
    line=$(grep '^apt-get .* install ' "$case/log")
    echo "$line" | grep -q -- ' --no-install-recommends ' || fail "$label installs recommended packages: $line"
    echo "$line" | grep -q -- ' -y ' || fail "$label asks apt-get questions: $line"
    timeout=$(echo "$line" | sed -n 's/.* -o DPkg::Lock::Timeout=\([0-9][0-9]*\) .*/\1/p')
    [ -n "$timeout" ] && [ "$timeout" -gt 0 ] && [ "$timeout" -le 3600 ] ||
        fail "$label does not wait a bounded time for the dpkg lock: $line"
done <<'TABLE'
run||make cmake g++ libgtest-dev libxcb1-dev fonts-dejavu-core xvfb openbox trayer xdotool x11-utils|i3-wm tint2 xfce4-panel lxqt-panel xserver-xorg-core clang clang-format lintian xclip
run|:5|make cmake g++ libgtest-dev libxcb1-dev fonts-dejavu-core|xvfb openbox trayer xdotool x11-utils i3-wm tint2 lxqt-panel clang lintian
test||make cmake g++ clang clang-format libclang-rt-14-dev xvfb openbox i3-wm trayer tint2 xfce4-panel lxqt-panel xserver-xorg-video-dummy xclip dbus-daemon lintian dpkg-dev|xzoom kmag
bench||make cmake libbenchmark-dev xzoom kmag strace xvfb openbox trayer xdotool|i3-wm lxqt-panel xfce4-panel lintian
deb||make cmake g++ dpkg-dev lintian appstream desktop-file-utils|xvfb openbox i3-wm lxqt-panel clang
TABLE

# What is installed is not asked for again; a package whose files were removed (config-files) is.
new_case installed
printf '%s\n' make cmake g++ xvfb >"$case/installed"
echo openbox >"$case/removed"
in_case "$source/scripts/ensure-packages" run
asked=$(installs)
for package in make cmake g++ xvfb; do
    echo "$asked" | grep -qx "$package" && fail "ensure-packages asks again for the installed $package"
done
echo "$asked" | grep -qx openbox || fail "ensure-packages takes removed openbox (config-files) for installed"
in_case "$source/scripts/ensure-packages" run
[ "$status" -eq 0 ] && [ "$(install_calls)" = 1 ] ||
    fail "ensure-packages called apt-get with everything installed: $(cat "$case/log")"

# A user with sudo installs through it; one without sudo is told the one command to run as root,
# with every package the target misses (the same that root would have installed).
new_case sudo
echo 1000 >"$case/uid"
echo make >"$case/installed"
with_sudo
in_case "$source/scripts/ensure-packages" test
grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get .* install ' "$case/log" ||
    fail "ensure-packages as a user does not install through sudo: $(cat "$case/log")"
as_root_wants=$(installs | sort)

new_case no-sudo
echo 1000 >"$case/uid"
echo make >"$case/installed"
in_case "$source/scripts/ensure-packages" test
[ "$status" -ne 0 ] || fail "ensure-packages without root and sudo succeeded"
[ -s "$case/log" ] && fail "ensure-packages without root and sudo called: $(cat "$case/log")"
commands=$(grep -c '^as root: ' "$case/out")
[ "$commands" = 1 ] || fail "ensure-packages without root and sudo names $commands commands: $(cat "$case/out")"
told=$(sed -n 's/^as root: apt-get install --no-install-recommends //p' "$case/out" | tr ' ' '\n' | sort)
[ -n "$told" ] && [ "$told" = "$as_root_wants" ] ||
    fail "the command to run as root names other packages than the target misses: $(cat "$case/out")"

# Where the package lists lack the packages (apt-get update never ran), they are updated once and
# the install tried again, with the same bounded wait for the lock.
new_case no-lists
touch "$case/no-lists"
in_case "$source/scripts/ensure-packages" deb
calls=$(awk '{ for (i = 2; i <= NF; i++) if ($i == "install" || $i == "update") { printf "%s%s", sep, $i; sep = " " } }' "$case/log")
[ "$status" -eq 0 ] && [ "$calls" = "install update install" ] ||
    fail "without package lists ensure-packages ran: $calls (status $status)"
grep -v -q 'DPkg::Lock::Timeout=' "$case/log" && fail "an apt-get call does not wait for the lock: $(cat "$case/log")"

# A lock held past the wait fails with the command to run, and no update.
new_case locked
touch "$case/locked"
in_case "$source/scripts/ensure-packages" deb
[ "$status" -ne 0 ] || fail "ensure-packages succeeded although apt-get could not install"
grep -q ' update' "$case/log" && fail "ensure-packages updated the lists for a held lock"
grep -q '^ensure-packages: .*as root: apt-get install --no-install-recommends ' "$case/out" ||
    fail "a failed install does not say what to run: $(cat "$case/out")"

# An install that switches the session manager leaves it as it was found, as root and through
# sudo; a choice that the install brought in, and one it did not change, are not touched.
for who in root user; do
    new_case "alternatives-$who"
    touch "$case/session-switch"
    if [ "$who" = user ]; then
        echo 1000 >"$case/uid"
        with_sudo
        setter="sudo update-alternatives --set"
    else
        setter="update-alternatives --set"
    fi
    in_case "$source/scripts/ensure-packages" test
    [ "$status" -eq 0 ] || fail "ensure-packages ($who) failed: $(cat "$case/out")"
    grep -qx "$setter x-session-manager /usr/bin/openbox-session" "$case/log" ||
        fail "the session manager ($who) is not set back: $(cat "$case/log")"
    grep -q '^x-session-manager [a-z]* /usr/bin/openbox-session$' "$case/choices" ||
        fail "the session manager ($who) ends as $(grep '^x-session-manager' "$case/choices")"
    grep -q -- '--set x-window-manager\|--set x-terminal-emulator' "$case/log" &&
        fail "ensure-packages ($who) set a choice the install did not change: $(cat "$case/log")"
done

# The README's two commands, on a machine without make: each installs make with the rest of
# what its target needs, in one apt-get call, then runs that target; where make is there, they
# hand over to it at once. .ci/run runs the README's test command.
commands=$(awk '/^```/ { if (block) exit; block = 1; next } block' "$source/README.md")
run_command=$(echo "$commands" | sed -n 1p)
test_command=$(echo "$commands" | sed -n 2p)
[ "$(echo "$commands" | wc -l)" = 2 ] || fail "the README's first block is not two commands: $commands"
for line in "$run_command" "$test_command"; do
    target=${line##* }
    for make_there in no yes; do
        new_case "readme-$target-$make_there"
        if [ "$make_there" = yes ]; then
            printf '#!/bin/sh\necho "make $*" >>"$CASE/log"\n' >"$case/bin/make"
            chmod +x "$case/bin/make"
        fi
        in_case sh -c "cd '$source' && $line"
        [ "$status" -eq 0 ] || fail "'$line' (make installed: $make_there) failed: $(cat "$case/out")"
        if [ "$make_there" = no ]; then
            [ "$(install_calls)" = 1 ] && installs | grep -qx make && installs | grep -qx cmake ||
                fail "'$line' without make does not install make and cmake at once: $(cat "$case/log")"
        fi
        [ "$(tail -n 1 "$case/log")" = "make $target" ] ||
            fail "'$line' (make installed: $make_there) does not end in make $target: $(cat "$case/log")"
    done
done
grep -qx "exec $test_command\|$test_command" "$source/.ci/run" ||
    fail ".ci/run does not run the README's test command ($test_command)"

# Each target of the Makefile starts with its own packages.
if [ -n "$real_make" ]; then
    for target in run test bench deb; do
        first=$("$real_make" -n --no-print-directory -C "$source" "$target" 2>&1 | head -n 1)
        [ "$first" = "scripts/ensure-packages $target" ] ||
            fail "make $target does not start with scripts/ensure-packages $target: $first"
    done
else
    echo "make not found: the Makefile's targets are not checked"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "set-up: all checks passed"
