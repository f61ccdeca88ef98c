# Drives CMake. Every target first installs the Debian packages it needs that are missing, all at
# once (scripts/ensure-packages TARGET; ./make does the same where make itself is missing).
#   make run      build and start the program (on DISPLAY, or inside a private X server)
#   make test     check that the kit's layers point one way (scripts/check-layers) and that every
#                 file is formatted (scripts/format --check), then build (warnings are errors; after
#                 each build scripts/check-links looks for links upward that includes hide) and
#                 run every test: plain (g++), ASan+UBSan (clang), TSan (clang); the sanitizer
#                 builds run the end-to-end tests too, on programs built with the sanitizer
#   make bench    Release benchmarks, results in build/bench/results.json
#   make format   format every C++ file with .clang-format
#   make install  PREFIX=/usr/local DESTDIR=
#   make deb      the Debian package, build/spyglint_<version>-1_<arch>.deb (scripts/make-deb)

JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX  ?= /usr/local
DESTDIR ?=
# WERROR=OFF builds with a compiler that warns where Debian 12's do not.
WERROR  ?= ON
CMAKE_COMMON = -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DSPYGLINT_WERROR=$(WERROR)
CONFIGURE_DEFAULT = cmake -S . -B build/default -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_COMMON)

.PHONY: all build run check-layers format check-format test test-plain test-asan test-tsan bench install uninstall deb clean
.PHONY: deps-build deps-run deps-test deps-bench deps-deb deps-format

all: build

# Each target's packages, every list it needs in one install (scripts/ensure-packages).
deps-build deps-run deps-test deps-bench deps-deb deps-format:
	@scripts/ensure-packages $(@:deps-%=%)

build: deps-build
	$(CONFIGURE_DEFAULT)
	cmake --build build/default -j$(JOBS)

# Only what running needs: the program, and the screenshot tool for a run without DISPLAY.
run: deps-run
	$(CONFIGURE_DEFAULT)
	cmake --build build/default -j$(JOBS) --target spyglint $(if $(DISPLAY),,x11_screenshot)
	scripts/run build/default

check-layers:
	@scripts/check-layers

format: deps-format
	@scripts/format

check-format: deps-format
	@scripts/format --check

test: deps-test check-layers check-format test-plain test-asan test-tsan
	@echo "All test runs passed."

test-plain: deps-test build
	@scripts/check-links build/default
	cd build/default && ctest --output-on-failure -j$(JOBS) --timeout 600

test-asan: deps-test
	cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DSPYGLINT_SANITIZE=address $(CMAKE_COMMON)
	cmake --build build/asan -j$(JOBS) --target unit_tests e2e_tests
	@scripts/check-links build/asan
	cd build/asan && ctest --output-on-failure -j$(JOBS) --timeout 900

test-tsan: deps-test
	cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DSPYGLINT_SANITIZE=thread $(CMAKE_COMMON)
	cmake --build build/tsan -j$(JOBS) --target threading_tests e2e_tests
	@scripts/check-links build/tsan
	cd build/tsan && ctest --output-on-failure -j$(JOBS) --timeout 900 -L "threading|e2e"

bench: deps-bench
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DSPYGLINT_BENCH=ON $(CMAKE_COMMON)
	cmake --build build/release -j$(JOBS) --target spyglint_bench
	mkdir -p build/bench
	scripts/bench build/release build/bench

install: build
	DESTDIR="$(DESTDIR)" cmake --install build/default --prefix "$(PREFIX)"

# Builds the program alone (the tests are not needed) in the build `make build` uses.
deb: deps-deb
	$(CONFIGURE_DEFAULT)
	cmake --build build/default -j$(JOBS) --target spyglint
	scripts/make-deb build/default build

uninstall:
	scripts/uninstall "$(DESTDIR)$(PREFIX)"

clean:
	rm -rf build
