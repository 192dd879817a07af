# Builds the launcher for Windows with MinGW-w64 and runs its tests under Wine.
#   make demo   stamp launchers for a small Python and Bash target and run them
#   make test   build and run every test
#   make bench  time whole launches, with and without a large manifest
# BUILD names the build tree (default: build), so that several trees can
# live side by side.

BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_ARGS ?=
BENCH_ARGS ?=
ROOT     := $(abspath .)
B        := $(abspath $(BUILD))
PACKAGES := cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 googletest

# The build tree's Wine environment, defined once in cmake/wine-run.in.
WINE := $(B)/cmake-win/wine-run

.PHONY: all deps configure build programs wine-prefix test demo bench size clean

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

configure: deps
	@cmake -S . -B $(B)/cmake-win -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/mingw-w64-x86_64.cmake \
	  -DKORVAT_OUTPUT_DIR=$(B)/bin -DKORVAT_HOST_LAUNCH_INFO=$(B)/host/launch_info >/dev/null
	@cmake -S . -B $(B)/cmake-host -DCMAKE_BUILD_TYPE=Release \
	  -DKORVAT_HOST_TOOLS_ONLY=ON -DKORVAT_OUTPUT_DIR=$(B)/host >/dev/null

# Everything, tests included.
build: configure
	@cmake --build $(B)/cmake-win -j $(JOBS) -- --no-print-directory
	@cmake --build $(B)/cmake-host -j $(JOBS) -- --no-print-directory

# The programs alone: the launcher, the stamping tool (Windows and host)
# and the test child.
programs: configure
	@cmake --build $(B)/cmake-win -j $(JOBS) --target launcher launch_info test_child -- --no-print-directory
	@cmake --build $(B)/cmake-host -j $(JOBS) -- --no-print-directory

# The Wine prefix is made once, before the tests run in parallel, and only
# this prefix's wineserver is stopped afterwards.
wine-prefix: configure
	@$(WINE) -- wineboot --init >/dev/null 2>&1 || true
	@$(WINE) -- wineserver -w

# Under parallel load Wine now and then fails to start a program at all (no
# output, exit within milliseconds, seen about once in ten full runs), so a
# failed test gets one more run; a real failure fails both.
test: build wine-prefix
	@$(MAKE) --no-print-directory size
	@status=0; \
	cd $(B)/cmake-win && $(WINE) -- ctest -j $(JOBS) --output-on-failure --no-tests=error \
	  --repeat until-pass:2 $(CTEST_ARGS) || status=$$?; \
	$(WINE) -- wineserver -k >/dev/null 2>&1; \
	exit $$status

size:
	@printf 'launcher.exe: %s bytes (budget 262144)\n' "$$(stat -c %s $(B)/bin/launcher.exe)"

demo: programs wine-prefix
	@$(WINE) -- sh $(ROOT)/tools/demo.sh $(B); status=$$?; \
	$(WINE) -- wineserver -k >/dev/null 2>&1; exit $$status

# A benchmark: it reports its figures against their goals and fails only
# when it cannot run at all.
bench: build wine-prefix
	@$(WINE) $(B)/bin/launch_bench.exe $(BENCH_ARGS); status=$$?; \
	$(WINE) -- wineserver -k >/dev/null 2>&1; exit $$status

clean:
	rm -rf $(B)
