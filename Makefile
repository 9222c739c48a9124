# Set-up in two commands: `make run` builds (Release) and starts the console
# game; `make check` builds and runs every test.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all deps build run check check-sanitize bench install clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

# Without an installed data directory the repository's data/ serves.
run: build
	DIDEVIDADI_RIRERADIDO="$${DIDEVIDADI_RIRERADIDO:-$(CURDIR)/data}" ./build/quarnchess

# The packages the tests need (a peer engine, a graphical interface).
deps:
	bash tools/install-deps.sh

check: deps build
	cd build && ctest --output-on-failure -j $(JOBS)

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
check-sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

bench: build
	./build/tools/bench

install: build
	cmake --install build

clean:
	rm -rf build build-sanitize
