# Everything on a fresh Debian machine: `make test`, `make bench`.
PRESET ?= default
BUILD_DIR := build

.PHONY: all deps configure build test bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then cmake --preset $(PRESET); fi

build: configure
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET) -j2

bench: build
	$(BUILD_DIR)/bench/engine_bench --benchmark_counters_tabular=true

clean:
	rm -rf $(BUILD_DIR) build-debug
