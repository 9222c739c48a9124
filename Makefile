# Set-up in two commands: `make run` builds (Release) the program alone and
# starts the console game; `make check` builds and runs every test.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all deps configure build run check check-sanitize bench install clean

all: build

# The engine is built with profile-guided optimisation: an instrumented bench
# in build-pgo/ records the profile that the real build then uses. It is
# recorded again whenever the engine or the bench changes.
PGO_DATA := $(CURDIR)/build/pgo-data
PGO_INPUTS := $(wildcard engine/*.cpp engine/*.h) tools/bench.cpp data/bench.epd

$(PGO_DATA)/profile.stamp: $(PGO_INPUTS)
	cmake -S . -B build-pgo -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
		-DQUARN_PGO=generate -DQUARN_PGO_DIR=$(PGO_DATA) $(CMAKE_FLAGS)
	cmake --build build-pgo -j $(JOBS) --target bench
	rm -rf $(PGO_DATA) && mkdir -p $(PGO_DATA)
	./build-pgo/tools/bench > /dev/null
	touch $@

configure: $(PGO_DATA)/profile.stamp
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
		-DQUARN_PGO=use -DQUARN_PGO_DIR=$(PGO_DATA) $(CMAKE_FLAGS)

build: configure
	cmake --build build -j $(JOBS)

# What playing and installing need: the program and the data it reads, not
# the tests: the default books are compiled by the program itself.
PROGRAM_TARGETS := quarnchess books

# Without an installed data directory the repository's data/ serves.
run: configure
	cmake --build build -j $(JOBS) --target $(PROGRAM_TARGETS)
	DIDEVIDADI_RIRERADIDO="$${DIDEVIDADI_RIRERADIDO:-$(CURDIR)/data}" ./build/quarnchess

# The packages the tests need (a peer engine, a graphical interface).
deps:
	bash tools/install-deps.sh

check: deps build
	cd build && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
check-sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure --no-tests=error -j $(JOBS)

bench: build
	./build/tools/bench

# make install [PREFIX=/usr/local] [DESTDIR=/staging/root]
install: configure
	cmake --build build -j $(JOBS) --target $(PROGRAM_TARGETS)
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

clean:
	rm -rf build build-pgo build-sanitize
