# Set-up in two commands: `make run` builds (Release) the program alone and
# starts the console game; `make check` builds and runs every test.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

.PHONY: all deps configure build run check check-sanitize check-tsan fuzz-build fuzz check-fuzz bench install deb check-deb format format-check clean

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

# Without an installed data directory the one the build made (build/data:
# the ini file and the default books) serves.
run: configure
	cmake --build build -j $(JOBS) --target $(PROGRAM_TARGETS)
	DIDEVIDADI_RIRERADIDO="$${DIDEVIDADI_RIRERADIDO:-$(CURDIR)/build/data}" ./build/quarnchess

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

# The suite under ThreadSanitizer: the dialogue and session tests run the three
# threads and their pipes. Reports go to files (child processes' too): any
# report fails the target even when the test that caused it passed.
TSAN_REPORT := $(CURDIR)/build-tsan/tsan-report
check-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_TSAN=ON $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS)
	rm -f $(TSAN_REPORT).*
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$(TSAN_REPORT)" \
		ctest --output-on-failure --no-tests=error -j $(JOBS); status=$$?; \
		if ls $(TSAN_REPORT).* >/dev/null 2>&1; then cat $(TSAN_REPORT).*; exit 1; fi; exit $$status

# libFuzzer targets for every parser of outside input (fuzz/), built by clang
# with ASan and UBSan. `make fuzz` runs each for FUZZ_TIME seconds;
# `make check-fuzz` (CI) for CHECK_FUZZ_TIME.
FUZZ_TIME ?= 60
CHECK_FUZZ_TIME ?= 20
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)

fuzz: fuzz-build
	bash fuzz/run.sh $(FUZZ_TIME)

check-fuzz: fuzz-build
	bash fuzz/run.sh $(CHECK_FUZZ_TIME)

bench: build
	./build/tools/bench

# make install [PREFIX=/usr/local] [DESTDIR=/staging/root]
install: configure
	cmake --build build -j $(JOBS) --target $(PROGRAM_TARGETS)
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# The Debian package (debian/), built from a copy of the source tree in
# build-deb/, where the .deb, the .changes and the build's log land;
# `make check-deb` (CI) also runs lintian on them, failing on any warning.
# DEB_BUILD_OPTIONS=nocheck leaves the unit tests out of the package build.
DEB_DIR := $(CURDIR)/build-deb
DEB_BUILD_OPTIONS ?= parallel=$(JOBS)
# What building a Debian package needs, and the Build-Depends of debian/control.
DEB_BUILD_PACKAGES := build-essential debhelper cmake libgtest-dev libreadline-dev
deb:
	bash tools/install-deps.sh $(DEB_BUILD_PACKAGES)
	rm -rf $(DEB_DIR) && mkdir -p $(DEB_DIR)/quarnchess
	if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then \
		git ls-files -z --cached --others --exclude-standard | \
			tar --null -T - --ignore-failed-read -cf - 2>/dev/null; \
	else tar --exclude='./build*' -cf - .; fi | tar -xf - -C $(DEB_DIR)/quarnchess
	cd $(DEB_DIR)/quarnchess && DEB_BUILD_OPTIONS="$(DEB_BUILD_OPTIONS)" \
		dpkg-buildpackage -us -uc -b > $(DEB_DIR)/build.log 2>&1 || \
		{ tail -n 60 $(DEB_DIR)/build.log; exit 1; }
	ls $(DEB_DIR)/*.deb

check-deb: deb
	bash tools/install-deps.sh lintian
	lintian --fail-on error,warning $(DEB_DIR)/quarnchess_*.changes

# The tracked C++ sources in the layout of .clang-format: `make format`
# rewrites them, `make format-check` (CI) fails on any difference.
FORMAT_SOURCES := git ls-files '*.cpp' '*.h' '*.c'
format:
	bash tools/install-deps.sh clang-format
	$(FORMAT_SOURCES) | xargs clang-format -i

format-check:
	bash tools/install-deps.sh clang-format
	$(FORMAT_SOURCES) | xargs clang-format --dry-run --Werror

clean:
	rm -rf build build-pgo build-sanitize build-tsan build-fuzz build-deb
