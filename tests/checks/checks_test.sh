#!/bin/sh
# Runs scripts/check-layers and scripts/check-links on fixtures: a clean kit passes; each fault
# (an include upward, a link no include uses, a weak symbol reaching a higher layer or nowhere, a
# function declared low and defined high) fails with a line that names it.
#   checks_test.sh <source root> <c++ compiler>
set -u
root="$1"
cxx="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

# expect <0|1> <what the output must hold, or ""> <command...>
expect() {
    want="$1"; needle="$2"; shift 2
    output=$("$@" 2>&1); status=$?
    [ "$status" -ne 0 ] && status=1
    if [ "$status" != "$want" ]; then
        echo "FAIL: $* exited $status, expected $want:"; echo "$output"
        failures=$((failures + 1))
    elif [ -n "$needle" ] && ! echo "$output" | grep -qF "$needle"; then
        echo "FAIL: $* did not say \"$needle\":"; echo "$output"
        failures=$((failures + 1))
    else
        passed=$((passed + 1))
    fi
}

# A kit of three layers, each including the one under it, linked as it includes.
layers_fixture() {
    dir="$work/layers/$1"
    mkdir -p "$dir/kit/support" "$dir/kit/app" "$dir/kit/graphics"
    echo '#pragma once' > "$dir/kit/support/point.h"
    printf '#include "kit/support/point.h"\n' > "$dir/kit/app/message.h"
    printf '#include "kit/support/point.h"\n' > "$dir/kit/graphics/bitmap.h"
    cat > "$dir/kit/CMakeLists.txt" <<'CMAKE'
target_link_libraries(kit_app PUBLIC kit_support)
target_link_libraries(kit_graphics PUBLIC kit_support)
CMAKE
    echo "$dir"
}

clean=$(layers_fixture clean)
expect 0 "point one way" sh "$root/scripts/check-layers" "$clean"

unused=$(layers_fixture unused-link)
sed -i 's/kit_graphics PUBLIC kit_support/kit_graphics PUBLIC kit_app/' "$unused/kit/CMakeLists.txt"
expect 1 "kit_graphics links kit_app, but no file of kit_graphics includes it" \
    sh "$root/scripts/check-layers" "$unused"

upward=$(layers_fixture upward-include)
printf '#include "kit/graphics/bitmap.h"\n' >> "$upward/kit/app/message.h"
expect 1 "kit/graphics lies above kit/app" sh "$root/scripts/check-layers" "$upward"

native=$(layers_fixture native-include)
mkdir -p "$native/kit/display/native"
echo '#pragma once' > "$native/kit/display/native/native_displays.h"
printf '#include "kit/display/native/native_displays.h"\n' >> "$native/kit/app/message.h"
expect 1 "" sh "$root/scripts/check-layers" "$native"

# Built kits: each library an archive of one object compiled from the given source.
# library <build> <name> <source text>
library() {
    mkdir -p "$1/kit"
    printf '%s\n' "$3" > "$work/$2.cpp"
    "$cxx" -c -o "$work/$2.o" "$work/$2.cpp" || exit 2
    if [ "$2" = kit_native ]; then
        mkdir -p "$1/kit/CMakeFiles/kit_native.dir"
        cp "$work/$2.o" "$1/kit/CMakeFiles/kit_native.dir/native.cpp.o"
    else
        ar rcs "$1/kit/lib$2.a" "$work/$2.o"
    fi
}

build="$work/links/clean"
library "$build" kit_support 'int support_thing() { return 1; }'
library "$build" kit_app 'int support_thing(); int app_thing() { return support_thing(); }'
library "$build" kit_deskbar 'int app_thing(); int deskbar_thing() { return app_thing(); }'
library "$build" kit_native 'int app_thing(); int native_thing() { return app_thing(); }'
expect 0 "no layer" sh "$root/scripts/check-links" "$build"

# The start hook found weakly: declared weak low, defined high.
build="$work/links/weak-upward"
library "$build" kit_app 'bool start_hook(int) __attribute__((weak));
int app_thing(int n) { return start_hook ? start_hook(n) : 0; }'
library "$build" kit_deskbar 'bool start_hook(int) { return true; }'
expect 1 "kit_app references start_hook(int) weakly, defined by kit_deskbar" \
    sh "$root/scripts/check-links" "$build"

# A weak hook that nothing defines.
build="$work/links/weak-nowhere"
library "$build" kit_app 'void first_use() __attribute__((weak));
void app_thing() { if (first_use) first_use(); }'
expect 1 "kit_app references first_use() weakly, defined nowhere in the kit" \
    sh "$root/scripts/check-links" "$build"

# A function that a low layer declares and calls, and only the native objects define.
build="$work/links/declared-low"
library "$build" kit_display 'int open_native(); int display_get() { return open_native(); }'
library "$build" kit_native 'int open_native() { return 1; }'
expect 1 "kit_display needs open_native(), defined only by kit_native, not under it" \
    sh "$root/scripts/check-links" "$build"

# The toolchain's own weak references are not ours.
build="$work/links/toolchain"
library "$build" kit_app 'extern "C" void __gmon_start__() __attribute__((weak));
void app_thing() { if (__gmon_start__) __gmon_start__(); }'
expect 0 "" sh "$root/scripts/check-links" "$build"

# And the real tree passes check-layers.
expect 0 "point one way" sh "$root/scripts/check-layers" "$root"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
