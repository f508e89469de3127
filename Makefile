# Set-up and everyday commands. On a fresh Debian machine `make test` installs
# what is missing (as root through apt-get), builds with warnings as errors
# and runs every test; `make demo` runs the program on the bundled example.

PACKAGES := cmake ninja-build g++ libgtest-dev libcli11-dev nlohmann-json3-dev
JOBS := $(shell nproc 2>/dev/null || echo 2)

# The Windows program is cross-built with MinGW-w64 and tested under wine when
# both are installed (.ci/run installs them; `make deps` does not). The wine
# prefix is a scratch one; CMakePresets.json's test preset "windows" names it too.
MINGW_CXX := x86_64-w64-mingw32-g++-posix
WINE := /usr/lib/wine/wine64
WINE_PREFIX := build-windows/wineprefix

.PHONY: all deps build test test-sanitize windows test-windows demo format clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    echo "missing packages; install them with:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

build: deps
	cmake --preset default
	cmake --build --preset default

test: build
	ctest --preset default --parallel $(JOBS)
	@if command -v $(MINGW_CXX) >/dev/null 2>&1 && [ -x $(WINE) ]; then \
	  $(MAKE) --no-print-directory test-windows; \
	else \
	  echo "note: $(MINGW_CXX) or $(WINE) is missing, so the Windows program is"; \
	  echo "      neither built nor tested (apt-get install g++-mingw-w64-x86-64-posix wine64)"; \
	fi

# The 64-bit Windows program, statically linked: build-windows/morvex.exe.
windows:
	cmake --preset windows
	cmake --build --preset windows

# The program tests of the native build run against the Windows program under
# wine. The prefix's first start (a few seconds) is quiet and bounded.
test-windows: build windows
	@if [ ! -f $(WINE_PREFIX).ready ]; then \
	  echo "starting the wine prefix $(WINE_PREFIX)"; \
	  rm -rf $(WINE_PREFIX); \
	  WINEPREFIX=$(CURDIR)/$(WINE_PREFIX) WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
	    timeout 300 $(WINE) wineboot --init </dev/null >$(WINE_PREFIX).log 2>&1 \
	    || { cat $(WINE_PREFIX).log; echo "wineboot failed or took longer than 300 s"; exit 1; }; \
	  touch $(WINE_PREFIX).ready; \
	fi
	ctest --preset windows --parallel $(JOBS)

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize --parallel $(JOBS)

# Runs the program interactively in a scratch copy of examples/demo/.
demo: build
	rm -rf build/demo
	cp -r examples/demo build/demo
	cd build/demo && ../morvex

# Benchmarks, with Google Benchmark (installed only for these targets):
# `make bench` runs the micro-benchmarks and the ACT build at its largest
# (L = S = 32767), then generates large exports of every kind in
# $(BENCH_DIR) and measures the real program building each in create and in
# update mode (benchmarks/bench_builds.cpp says what the table shows).
# BENCH_SCALE=small makes a tenth of the sizes; BENCH_KEEP=1 keeps the
# folder (exports and built files) after the run. `make bench-act` runs the
# ACT build benchmark alone.
BENCH_PACKAGES := libbenchmark-dev
BENCH_SCALE ?= full
BENCH_DIR := build/bench-exports
BENCH_KEEP ?=
.PHONY: bench-build bench bench-act

bench-build:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(BENCH_PACKAGES)"
	cmake --preset default
	cmake --build --preset default --target morvex morvex_benchmarks morvex_generate \
	  morvex_bench_builds

bench: bench-build
	build/morvex_benchmarks
	rm -rf $(BENCH_DIR)
	build/morvex_generate --scale=$(BENCH_SCALE) $(BENCH_DIR)
	status=0; build/morvex_bench_builds build/morvex $(BENCH_DIR) || status=$$?; \
	if [ -z "$(BENCH_KEEP)" ]; then rm -rf $(BENCH_DIR); fi; exit $$status

bench-act: bench-build
	build/morvex_benchmarks --benchmark_filter=ActBuild

# Fuzzing: libFuzzer targets (fuzz/) built with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer into build-fuzz/. `make fuzz` runs every
# target for FUZZ_SECONDS each, `make fuzz-ci` for FUZZ_CI_SECONDS each, as
# many at a time as there are processors; fuzz/run says how to reproduce a
# finding.
FUZZ_PACKAGES := cmake ninja-build clang libclang-rt-14-dev
FUZZ_SECONDS ?= 60
FUZZ_CI_SECONDS ?= 15
.PHONY: fuzz-build fuzz fuzz-ci

fuzz-build:
	$(MAKE) deps PACKAGES="$(FUZZ_PACKAGES)"
	cmake --preset fuzz
	cmake --build --preset fuzz

fuzz: fuzz-build
	fuzz/run $(FUZZ_SECONDS) $(JOBS)

fuzz-ci: fuzz-build
	fuzz/run $(FUZZ_CI_SECONDS) $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-sanitize build-windows
