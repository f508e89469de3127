# Set-up and everyday commands.
#
#   make                 the programs, as a user builds them: build-release/morvex
#                        and build-release/morvex-inspect (warnings are not errors)
#   make demo            those two programs, run on a fresh copy of the bundled example
#   make install         installs them, their man pages and the README under PREFIX
#   make test            developers' build (warnings as errors) and every test, with
#                        GCC and with clang, and the Windows programs under wine
#   make package         the Debian package and the Windows zip; make test-package
#                        installs the package into a scratch root and runs it
#
# Every target first looks for the tools and headers it needs (tools/require):
# run as root on Debian it installs what is missing through apt-get, otherwise
# it names what is missing and stops. MORVEX_NO_INSTALL=1 never installs.

JOBS := $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
REQUIRE := tools/require

# What each kind of build needs, by the names tools/require knows.
NEEDS_PROGRAMS := cmake ninja c++ cli11 json sqlite
NEEDS_TESTS := $(NEEDS_PROGRAMS) gtest man groff cmark numpy xmllint periodictable
NEEDS_CLANG := $(NEEDS_TESTS) clang
NEEDS_PACKAGE := $(NEEDS_PROGRAMS) gzip shlibdeps mingw
NEEDS_PACKAGE_TEST := lintian man groff unzip

# The Windows programs are cross-built with MinGW-w64 and tested under wine when
# both are installed (.ci/run installs them; `make test` does not). The wine
# prefix is a scratch one; CMakePresets.json's test preset "windows" names it too,
# and starts the loader through setarch -R as WINE_START does.
MINGW_CXX := x86_64-w64-mingw32-g++-posix
WINE := /usr/lib/wine/wine64
WINE_START := setarch -R $(WINE)
WINESERVER := /usr/lib/wine/wineserver64
WINE_PREFIX := build-windows/wineprefix

.PHONY: all deps release demo install build test test-clang test-sanitize test-threads windows \
        test-windows package test-package format clean

all: release

# The packages of every build and test that `make test` runs.
deps:
	@$(REQUIRE) $(NEEDS_CLANG)

# The plain user build: optimised, warnings not errors, no test framework needed.
release:
	@$(REQUIRE) $(NEEDS_PROGRAMS)
	cmake --preset release
	cmake --build --preset release

# Runs the program interactively in a fresh copy of examples/demo/.
demo: release
	rm -rf build-release/demo
	cp -r examples/demo build-release/demo
	cd build-release/demo && ../morvex

# DESTDIR, when set, is put before PREFIX (a staged install).
install: release
	DESTDIR="$(DESTDIR)" cmake --install build-release --prefix $(PREFIX)

# The developers' build: warnings as errors, every test.
build:
	@$(REQUIRE) $(NEEDS_TESTS)
	cmake --preset default
	cmake --build --preset default

test: build
	ctest --preset default --parallel $(JOBS)
	$(MAKE) --no-print-directory test-clang
	@if command -v $(MINGW_CXX) >/dev/null 2>&1 && [ -x $(WINE) ]; then \
	  $(MAKE) --no-print-directory test-windows; \
	else \
	  echo "note: $(MINGW_CXX) or $(WINE) is missing, so the Windows program is"; \
	  echo "      neither built nor tested (apt-get install g++-mingw-w64-x86-64-posix wine64)"; \
	fi

# The same suite built with Debian's clang, warnings as errors (build-clang/).
test-clang:
	@$(REQUIRE) $(NEEDS_CLANG)
	cmake --preset clang
	cmake --build --preset clang
	ctest --preset clang --parallel $(JOBS)

# The 64-bit Windows programs, statically linked: build-windows/morvex.exe and
# build-windows/morvex-inspect.exe. The inspector's SQLite is compiled from
# the amalgamation tools/fetch-sqlite fetches from the npm registry and checks
# (the preset's configure runs it again and finds it there); without npm or
# the network the inspector is built without SQLite and refuses --format
# sqlite.
SQLITE_AMALGAMATION := build-windows/sqlite-amalgamation
windows:
	@$(REQUIRE) cmake ninja mingw cli11 json
	@status=0; tools/fetch-sqlite $(SQLITE_AMALGAMATION) || status=$$?; \
	if [ $$status -eq 4 ]; then exit 1; fi; \
	if [ $$status -ne 0 ]; then \
	  echo "note: SQLite could not be fetched, so the Windows morvex-inspect refuses --format sqlite"; \
	fi
	cmake --preset windows
	cmake --build --preset windows

# The program tests of the native build run against the Windows program under
# wine. The prefix's first start (a few seconds) is quiet and bounded; a start
# that hangs (seen once on a busy machine, before wine printed a word) is
# ended with the prefix's wine server and tried again, three times at most.
# One wine server then serves the whole run: a program started while the
# server of the tests before it shuts down can fail to start at all (status
# 1, no output), as seen now and then with many tests side by side.
# Wine starts with the address space laid out without randomization
# (setarch -R): with it, about one start in 7,000 found the address wine
# needs for the shared user data already taken ("failed to map the shared
# user data", status 1, no output) and the test that started it failed.
test-windows: build windows
	@$(REQUIRE) wine
	@if [ ! -f $(WINE_PREFIX).ready ]; then \
	  for attempt in 1 2 3; do \
	    echo "starting the wine prefix $(WINE_PREFIX) (attempt $$attempt)"; \
	    rm -rf $(WINE_PREFIX); \
	    if WINEPREFIX=$(CURDIR)/$(WINE_PREFIX) WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
	       timeout -k 10 120 $(WINE_START) wineboot --init </dev/null >$(WINE_PREFIX).log 2>&1; then \
	      touch $(WINE_PREFIX).ready; break; \
	    fi; \
	    cat $(WINE_PREFIX).log; echo "wineboot failed or took longer than 120 s"; \
	    WINEPREFIX=$(CURDIR)/$(WINE_PREFIX) $(WINESERVER) -k >/dev/null 2>&1 || true; \
	    sleep 5; \
	  done; \
	  [ -f $(WINE_PREFIX).ready ] || exit 1; \
	fi
	WINEPREFIX=$(CURDIR)/$(WINE_PREFIX) $(WINESERVER) -p >/dev/null 2>&1 || true
	status=0; ctest --preset windows --parallel $(JOBS) || status=$$?; \
	WINEPREFIX=$(CURDIR)/$(WINE_PREFIX) $(WINESERVER) -k >/dev/null 2>&1 || true; \
	exit $$status

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	@$(REQUIRE) $(NEEDS_TESTS)
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize --parallel $(JOBS)

# The same suite built with ThreadSanitizer, short of the robustness tests
# (test-sanitize runs those): the builds run their stages on threads of
# their own, and every hand-over between them is checked.
test-threads:
	@$(REQUIRE) $(NEEDS_TESTS)
	cmake --preset threads
	cmake --build --preset threads
	ctest --preset threads --parallel $(JOBS)

# The Debian package (build-release/morvex_<version>_<arch>.deb, by CPack from
# the release build) and the Windows zip (build-windows/morvex-<version>-windows-x86_64.zip).
package:
	@$(REQUIRE) $(NEEDS_PACKAGE)
	cmake --preset release
	cmake --build --preset release
	cd build-release && cpack -G DEB
	@status=0; tools/fetch-sqlite $(SQLITE_AMALGAMATION) || status=$$?; [ $$status -ne 4 ]
	cmake --preset windows
	cmake --build --preset windows
	cd build-windows && cpack -G ZIP

# Installs the package into a scratch root, runs the installed programs on the
# demo, checks both man pages and runs lintian on the package.
test-package: package
	@$(REQUIRE) $(NEEDS_PACKAGE_TEST)
	tests/package/install_test.sh build-release build-windows

# Benchmarks, with Google Benchmark (installed only for these targets):
# `make bench` runs the micro-benchmarks and the ACT build at its largest
# (L = S = 32767), then generates large exports of every kind in
# $(BENCH_DIR) and measures the real program building each in create and in
# update mode (benchmarks/bench_builds.cpp says what the table shows), then
# the VLE and HE create runs with 1, 2, 4, 8 and all cores converting, the
# VLE build of an export ten times as long (1,000,000 data sets at full
# scale) next to the 100,000 one, and morvex-inspect's list, export --format
# csv, check and diff on a VLE bank of 1,000,000 distinct data sets.
# BENCH_SCALE=small makes a tenth of the sizes; BENCH_KEEP=1 keeps the
# folder (exports and built files) after the run. `make bench-act` runs the
# ACT build benchmark alone.
BENCH_SCALE ?= full
BENCH_DIR := build/bench-exports
BENCH_KEEP ?=
BENCH_INSPECT_DATA_SETS := $(if $(filter small,$(BENCH_SCALE)),100000,1000000)
.PHONY: bench-build bench bench-act

bench-build:
	@$(REQUIRE) $(NEEDS_TESTS) benchmark
	cmake --preset default
	cmake --build --preset default --target morvex morvex-inspect morvex_benchmarks \
	  morvex_generate morvex_bench_builds

bench: bench-build
	build/morvex_benchmarks
	rm -rf $(BENCH_DIR)
	build/morvex_generate --scale=$(BENCH_SCALE) $(BENCH_DIR)
	status=0; build/morvex_bench_builds --scaling --large=10 --inspect=build/morvex-inspect \
	  --inspect-data-sets=$(BENCH_INSPECT_DATA_SETS) build/morvex $(BENCH_DIR) || status=$$?; \
	if [ -z "$(BENCH_KEEP)" ]; then rm -rf $(BENCH_DIR); fi; exit $$status

bench-act: bench-build
	build/morvex_benchmarks --benchmark_filter=ActBuild

# Fuzzing: libFuzzer targets (fuzz/) built with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer into build-fuzz/. `make fuzz` runs every
# target for FUZZ_SECONDS each, `make fuzz-ci` for FUZZ_CI_SECONDS each, as
# many at a time as there are processors; fuzz/run says how to reproduce a
# finding.
FUZZ_SECONDS ?= 60
FUZZ_CI_SECONDS ?= 15
.PHONY: fuzz-build fuzz fuzz-ci

fuzz-build:
	@$(REQUIRE) cmake ninja fuzzer
	cmake --preset fuzz
	cmake --build --preset fuzz

fuzz: fuzz-build
	fuzz/run $(FUZZ_SECONDS) $(JOBS)

fuzz-ci: fuzz-build
	fuzz/run $(FUZZ_CI_SECONDS) $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-release build-clang build-sanitize build-threads build-windows build-fuzz
