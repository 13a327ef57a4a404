# Everything on a fresh Debian machine: `make run`, `make test`, `make bench`, `make fuzz`.
# PRESET picks the build: default (build/), debug (build-debug/, with
# AddressSanitizer and UndefinedBehaviorSanitizer), tsan, fuzz.
# CONFIGURE_ARGS go to the first configure, e.g. -DLANXING_WERROR=ON.
PRESET ?= default
BUILD_DIR := $(if $(filter default,$(PRESET)),build,build-$(PRESET))
CONFIGURE_ARGS ?=

.PHONY: all deps configure build run test tsan bench fuzz screenshot longrun package package-test \
	windows-toolchain windows windows-package windows-check clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then cmake --preset $(PRESET) $(CONFIGURE_ARGS); fi

build: configure
	cmake --build --preset $(PRESET)

run: build
	BUILD_DIR=$(CURDIR)/$(BUILD_DIR) scripts/run.sh

test: build
	ctest --preset $(PRESET) -j2

# The .deb and the portable .tar.gz, in build/packages/.
package: build
	@scripts/install-deps.sh package
	cd build && cpack

# Installs the .deb with apt (root or sudo), runs the installed programs and
# the unpacked portable archive against the installed service, removes it.
package-test: package
	ctest --preset package

# The tests that run code on several threads (engines side by side, the
# service's connections, also under attack, the client against it), under
# ThreadSanitizer. The Qt tests are left out: Debian's Qt and GLib are not
# built for it, and their own threads read as races.
TSAN_TESTS := engine_tests plans_tests server_tests attack_tests service_integration_tests net_tests shell_tests
tsan: deps
	@if [ ! -f build-tsan/build.ninja ]; then cmake --preset tsan $(CONFIGURE_ARGS); fi
	cmake --build --preset tsan
	@set -e; for t in $(TSAN_TESTS); do \
	  echo "== $$t (ThreadSanitizer)"; \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/$$t --gtest_brief=1; \
	done

# Each benchmark adds its main figures to one list (bench/figures.sh); the
# table of them, each beside its anchor from the same run, comes last.
bench: build
	cmake --build --preset $(PRESET) --target benchmarks
	bench/figures.sh $(BUILD_DIR) reset
	$(BUILD_DIR)/bench/engine_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
	  --benchmark_enable_random_interleaving=true \
	  --benchmark_out=$(BUILD_DIR)/bench/engine_bench.csv --benchmark_out_format=csv
	bench/figures.sh $(BUILD_DIR) engine $(BUILD_DIR)/bench/engine_bench.csv
	$(BUILD_DIR)/bench/backtest_bench
	$(BUILD_DIR)/bench/client_bench
	$(BUILD_DIR)/bench/catch_up_bench | tee $(BUILD_DIR)/bench/catch_up.txt
	bench/figures.sh $(BUILD_DIR) catch-up $(BUILD_DIR)/bench/catch_up.txt
	bench/run-service-load.sh $(BUILD_DIR)
	bench/run-gui-bench.sh $(BUILD_DIR)
	bench/run-updater-bench.sh $(BUILD_DIR)
	bench/figures.sh $(BUILD_DIR) table

# Ten minutes of the console against a service drawing every 2 s: memory,
# CPU and a check of the last plan (not part of make bench).
longrun: build
	@scripts/install-deps.sh longrun
	bench/run-long-run.sh $(BUILD_DIR)

# The pictures of README.md and docs/, on Xvfb: the main window (also at QT_SCALE_FACTOR=1.5)
# under a window manager, the updater during a download, the 统计 window.
screenshot: build
	scripts/main-window-screenshot.sh
	scripts/updater-screenshot.sh
	scripts/stats-screenshot.sh
	scripts/update-prompt-screenshot.sh
	scripts/updater-retry-screenshot.sh

FUZZ_SECONDS ?= 60
fuzz:
	@scripts/install-deps.sh fuzz
	@if [ ! -f build-fuzz/build.ninja ]; then cmake --preset fuzz; fi
	cmake --build --preset fuzz
	scripts/run-fuzzers.sh $(FUZZ_SECONDS)

# Qt, curl, OpenSSL, SQLite and cpp-httplib for Windows from Debian's sources, into
# ~/.cache/lanxing/windows-toolchain (about half an hour the first time).
windows-toolchain:
	scripts/windows-toolchain.sh

# The whole program cross-compiled for Windows x64 with MinGW-w64, in
# build-windows/app/.
windows: windows-toolchain
	@scripts/install-deps.sh windows
	@if [ ! -f build-windows/app/build.ninja ]; then cmake --preset windows $(CONFIGURE_ARGS); fi
	cmake --build --preset windows

# The portable ZIP and the installer, in build-windows/packages/.
windows-package: windows
	cmake --build --preset windows --target windows_packages

# Windows builds run under Wine: the parts without Qt with their tests, then
# the whole program and its packages; see docs/windows.md.
windows-check:
	scripts/windows-check.sh

clean:
	rm -rf $(BUILD_DIR) build-debug build-tsan build-fuzz
	rm -rf build-windows
