# Builds the launcher for Windows with MinGW-w64 and runs its tests under Wine.
#   make demo   stamp launchers for small Python, Bash, Java and Native targets and run them
#               (one of them a GUI copy)
#   make test   build and run every test
#   make bench  time whole launches, with and without a large manifest, and
#               the writing of a classpath jar
#   make install PREFIX=DIR   the programs into DIR/bin, the README into
#               DIR/share/doc/korvat-launcher
#   make dist   a zip of the same files and their SHA256SUMS
#   make fuzz   run the fuzz targets (host clang, libFuzzer, ASan and UBSan)
#               for FUZZ_SECONDS seconds each; make fuzz-corpus folds what
#               they found into the repository's corpora
# BUILD names the build tree (default: build), so that several trees can
# live side by side.

BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_ARGS ?=
PREFIX   ?= /usr/local
BENCH_ARGS ?=
FUZZ_SECONDS ?= 60
ROOT     := $(abspath .)
B        := $(abspath $(BUILD))
VERSION  := $(shell cat $(ROOT)/VERSION)
DIST     := korvat-launcher-$(VERSION)
PACKAGES := cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 googletest zip \
            default-jdk-headless openssl osslsigncode xvfb clang-14 libclang-rt-14-dev locales \
            g++-mingw-w64-i686-posix binutils-mingw-w64-i686 patchelf dpkg-dev \
            lld-14 llvm-14
# The fuzz targets' compiler (clang-14 and its sanitizer runtimes above).
FUZZ_CXX := clang++-14

# The build tree's Wine environment, defined once in cmake/wine-run.in.
WINE := $(B)/cmake-win/wine-run
# The 32-bit x86 images' tree, and its Wine: Debian's i386 packages unpacked
# into the build tree (cmake/foreign_wine.sh), fetched through an apt
# configuration of the build tree's own (cmake/private_apt.sh).
APT_DIR := $(B)/apt
WINE_X86 := $(B)/cmake-win-x86/wine-run
# The ARM64 images' tree (clang, lld and a runtime built from Debian's
# sources: cmake/arm64_runtime.sh), and the tree of the programs that test
# them (zig from the npm registry, with the machine's npm:
# cmake/zig/toolchain.sh), whose Wine is Debian's arm64 one under qemu-user.
WINE_ARM64 := $(B)/cmake-win-arm64-tests/wine-run

.PHONY: all deps configure build programs wine-prefix foreign-wine arm64-toolchains test demo bench \
        size install dist clean fuzz fuzz-corpus

all: build

deps:
	@ROOT_USER=$$(id -u); missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$ROOT_USER" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing || exit 1; \
	  else \
	    echo "missing packages; install them with:"; \
	    echo "  sudo apt-get update && sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

configure: deps arm64-toolchains
	@cmake -S . -B $(B)/cmake-win -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/mingw-w64-x86_64.cmake \
	  -DKORVAT_OUTPUT_DIR=$(B)/bin -DKORVAT_HOST_LAUNCH_INFO=$(B)/host/launch_info >/dev/null
	@cmake -S . -B $(B)/cmake-win-x86 -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/mingw-w64-i686.cmake \
	  -DKORVAT_OUTPUT_DIR=$(B)/bin/x86 -DKORVAT_BIN_DESTINATION=bin/x86 \
	  -DKORVAT_WINE_BIN=$(B)/wine-x86/bin -DKORVAT_HOST_LAUNCH_INFO=$(B)/host/launch_info >/dev/null
	@cmake -S . -B $(B)/cmake-win-arm64 -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/clang-aarch64-w64-mingw32.cmake \
	  -DKORVAT_ARM64_RUNTIME=$(B)/arm64-runtime -DKORVAT_OUTPUT_DIR=$(B)/cmake-win-arm64/bin \
	  -DKORVAT_TEST_PROGRAMS=OFF >/dev/null
	@cmake -S . -B $(B)/cmake-win-arm64-tests -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/zig-aarch64-windows.cmake \
	  -DKORVAT_ZIG_BIN=$(B)/zig/bin -DKORVAT_LAUNCHERS_FROM=$(B)/cmake-win-arm64/bin \
	  -DKORVAT_OUTPUT_DIR=$(B)/bin/arm64 -DKORVAT_BIN_DESTINATION=bin/arm64 \
	  -DKORVAT_WINE_BIN=$(B)/wine-arm64/bin -DKORVAT_HOST_LAUNCH_INFO=$(B)/host/launch_info >/dev/null
	@cmake -S . -B $(B)/cmake-host -DCMAKE_BUILD_TYPE=Release \
	  -DKORVAT_HOST_TOOLS_ONLY=ON -DKORVAT_OUTPUT_DIR=$(B)/host >/dev/null
	@cmake -S test/fuzz -B $(B)/cmake-fuzz -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) >/dev/null

# Everything, tests included.
build: configure
	@cmake --build $(B)/cmake-win -j $(JOBS) -- --no-print-directory
	@cmake --build $(B)/cmake-win-x86 -j $(JOBS) -- --no-print-directory
	@cmake --build $(B)/cmake-win-arm64 -j $(JOBS) --target launcher launcherw -- --no-print-directory
	@cmake --build $(B)/cmake-win-arm64-tests -j $(JOBS) -- --no-print-directory
	@cmake --build $(B)/cmake-host -j $(JOBS) -- --no-print-directory
	@cmake --build $(B)/cmake-fuzz -j $(JOBS) -- --no-print-directory

# The programs alone: the launcher and its GUI twin, the stamping tool
# (Windows and host) and the test child.
programs: configure
	@cmake --build $(B)/cmake-win -j $(JOBS) --target launcher launcherw launch_info test_child -- --no-print-directory
	@cmake --build $(B)/cmake-win-x86 -j $(JOBS) --target launcher launcherw launch_info -- --no-print-directory
	@cmake --build $(B)/cmake-win-arm64 -j $(JOBS) --target launcher launcherw -- --no-print-directory
	@cmake --build $(B)/cmake-win-arm64-tests -j $(JOBS) --target launcher launcherw launch_info \
	  -- --no-print-directory
	@cmake --build $(B)/cmake-host -j $(JOBS) -- --no-print-directory

# The Wine prefix is made once, before the tests run in parallel, and only
# this prefix's wineserver is stopped afterwards. Its drive Q: stands for
# another drive than the one the tests' files are on. A server that an
# earlier run by hand left running is stopped first: under qemu its
# programs may never end, and the wait would not either.
wine-prefix: configure foreign-wine
	@for wine in $(WINE) $(WINE_X86) $(WINE_ARM64); do \
	  $$wine -- wineserver -k >/dev/null 2>&1 || true; \
	  $$wine -- wineboot --init >/dev/null 2>&1 || true; \
	  $$wine -- wineserver -w; \
	done
	@mkdir -p $(B)/other-drive
	@for tree in cmake-win cmake-win-x86 cmake-win-arm64-tests; do \
	  ln -sfn $(B)/other-drive $(B)/$$tree/wineprefix/dosdevices/q:; \
	done

# The Wines of the other architectures, unpacked once into the build tree.
foreign-wine: deps
	@sh $(ROOT)/cmake/foreign_wine.sh i386 $(APT_DIR) $(B)/wine-x86
	@sh $(ROOT)/cmake/foreign_wine.sh arm64 $(APT_DIR) $(B)/wine-arm64

# The ARM64 images' runtime and the test programs' compiler, made once.
arm64-toolchains: deps
	@JOBS=$(JOBS) sh $(ROOT)/cmake/arm64_runtime.sh $(APT_DIR) $(B)/arm64-runtime
	@sh $(ROOT)/cmake/zig/toolchain.sh $(B)/zig

# Under parallel load Wine now and then fails to start a program at all (no
# output, over within milliseconds). test/run_tests.sh reruns only the tests
# that failed that way, one line for each; any other failure fails at once.
# First the fuzz targets' replays, on the host without Wine (seconds). A
# CTEST_ARGS filter applies to both trees, and a tree may then have no test
# that matches.
NO_TESTS := --no-tests=$(if $(CTEST_ARGS),ignore,error)
test: build wine-prefix
	@$(MAKE) --no-print-directory size || true
	@status=0; \
	(cd $(B)/cmake-fuzz && ctest -j $(JOBS) --output-on-failure $(NO_TESTS) $(CTEST_ARGS)) || status=1; \
	$(WINE) -- sh $(ROOT)/test/run_tests.sh $(B)/cmake-win -j $(JOBS) --output-on-failure \
	  $(NO_TESTS) $(CTEST_ARGS) || status=$$?; \
	$(WINE) -- wineserver -k >/dev/null 2>&1; \
	echo "32-bit x86 images, under 32-bit Wine:"; \
	$(WINE_X86) -- sh $(ROOT)/test/run_tests.sh $(B)/cmake-win-x86 -j $(JOBS) --output-on-failure \
	  $(NO_TESTS) $(CTEST_ARGS) || status=$$?; \
	$(WINE_X86) -- wineserver -k >/dev/null 2>&1; \
	echo "ARM64 images: their checks, then under ARM64 Wine (qemu-user):"; \
	(cd $(B)/cmake-win-arm64 && ctest -j $(JOBS) --output-on-failure $(NO_TESTS) $(CTEST_ARGS)) || status=1; \
	$(WINE_ARM64) -- sh $(ROOT)/test/run_tests.sh $(B)/cmake-win-arm64-tests -j $(JOBS) --output-on-failure \
	  $(NO_TESTS) $(CTEST_ARGS) || status=$$?; \
	$(WINE_ARM64) -- wineserver -k >/dev/null 2>&1; \
	exit $$status

# The fuzz targets, each for FUZZ_SECONDS seconds (all at once on enough
# cores); their new inputs and any failing one stay under $(B)/fuzz.
fuzz: configure
	@cmake --build $(B)/cmake-fuzz -j $(JOBS) -- --no-print-directory
	@sh $(ROOT)/test/fuzz/run_fuzz.sh run $(B)/cmake-fuzz $(B)/fuzz $(FUZZ_SECONDS) $(JOBS)

# What the last `make fuzz` found that the corpora in test/fuzz/corpus do
# not cover, added to them.
fuzz-corpus: configure
	@cmake --build $(B)/cmake-fuzz -j $(JOBS) -- --no-print-directory
	@sh $(ROOT)/test/fuzz/run_fuzz.sh merge $(B)/cmake-fuzz $(B)/fuzz

# The sizes against their budgets (the tests launcher_within_size_budget
# and launcherw_within_size_budget fail when one is exceeded).
size: configure
	@status=0; for tree in cmake-win cmake-win-x86 cmake-win-arm64; do \
	  for program in launcher launcherw; do \
	    cmake -P $(B)/$$tree/$${program}_size.cmake || status=1; \
	  done; \
	done; exit $$status

demo: programs wine-prefix
	@$(WINE) -- sh $(ROOT)/tools/demo.sh $(B); status=$$?; \
	$(WINE) -- wineserver -k >/dev/null 2>&1; exit $$status

# A benchmark: it reports its figures against their goals and fails only
# when it cannot run at all.
bench: build wine-prefix
	@$(WINE) $(B)/bin/launch_bench.exe $(BENCH_ARGS) && $(WINE) $(B)/bin/classpath_jar_bench.exe; status=$$?; \
	$(WINE) -- wineserver -k >/dev/null 2>&1; exit $$status

install: programs
	@cmake --install $(B)/cmake-win --prefix $(abspath $(PREFIX))
	@cmake --install $(B)/cmake-win-x86 --prefix $(abspath $(PREFIX))
	@cmake --install $(B)/cmake-win-arm64-tests --prefix $(abspath $(PREFIX))
	@cmake --install $(B)/cmake-host --prefix $(abspath $(PREFIX))

# The zip holds one folder, korvat-launcher-VERSION, with the installed
# files and SHA256SUMS (`sha256sum -c SHA256SUMS` inside it checks them).
# The same files give the same zip: sorted names, one fixed time (zip keeps
# local time, hence TZ), no extra attributes (-X: no owners, no access
# times) and no directory entries (-D).
dist: programs
	@rm -rf $(B)/dist && mkdir -p $(B)/dist
	@cmake --install $(B)/cmake-win --prefix $(B)/dist/$(DIST) >/dev/null
	@cmake --install $(B)/cmake-win-x86 --prefix $(B)/dist/$(DIST) >/dev/null
	@cmake --install $(B)/cmake-win-arm64-tests --prefix $(B)/dist/$(DIST) >/dev/null
	@cmake --install $(B)/cmake-host --prefix $(B)/dist/$(DIST) >/dev/null
	@cd $(B)/dist/$(DIST) && find . -type f | LC_ALL=C sort | sed 's|^\./||' | \
	  xargs sha256sum > ../SHA256SUMS && mv ../SHA256SUMS SHA256SUMS
	@cd $(B)/dist && find $(DIST) -type f | LC_ALL=C sort > files && \
	  TZ=UTC xargs touch -d "2000-01-01 00:00:00" < files && \
	  TZ=UTC zip -q -X -D $(DIST).zip -@ < files && rm files
	@echo $(B)/dist/$(DIST).zip

clean:
	rm -rf $(B)
