# Set-up and everyday commands. On a fresh Debian machine `make test` installs
# what is missing (as root through apt-get), builds with warnings as errors
# and runs every test; `make demo` runs the program on the bundled example.

PACKAGES := cmake ninja-build g++ libgtest-dev
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build test test-sanitize demo format clean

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

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-sanitize
