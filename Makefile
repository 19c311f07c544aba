# The developer's commands. Each one installs what is missing, configures and
# builds first, so a fresh clone needs nothing else.

BUILD_DIR ?= build
JOBS      ?= $(shell nproc)
CMAKE_ARGS ?=
DESKTOP_SESSION := tests/support/desktop-session
CTEST := ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 300

.PHONY: all deps configure build run run-xvfb test bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ]; then \
	  echo "No DISPLAY: there is no desktop to run Tolvan on."; \
	  echo "Use 'make run-xvfb' to run it on a private Xvfb desktop."; \
	  exit 1; \
	fi
	@$(BUILD_DIR)/bin/tolvan

run-xvfb: build
	@$(DESKTOP_SESSION) $(BUILD_DIR)/bin/tolvan

# Unit tests run in parallel with the offscreen Qt platform; tests labelled
# "desktop" then run one at a time inside the private desktop session.
test: build
	@env -u DISPLAY -u WAYLAND_DISPLAY $(CTEST) -LE desktop -j $(JOBS)
	@$(DESKTOP_SESSION) $(CTEST) -L desktop

bench: build
	@set -e; for b in $(BUILD_DIR)/bench/*Bench; do \
	  echo "== $$(basename $$b)"; $$b --benchmark_min_time=0.2; \
	done

# The fuzz targets, built with clang and its sanitizers in a folder of their
# own, each run for FUZZ_SECONDS on a scratch copy of its seed corpus.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DTOLVAN_FUZZ=ON -DTOLVAN_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) --parallel $(JOBS) --target SecretScannerFuzz
	@scratch=$$(mktemp -d) && trap 'rm -rf "$$scratch"' EXIT && \
	  $(FUZZ_DIR)/tests/fuzz/SecretScannerFuzz -max_total_time=$(FUZZ_SECONDS) -timeout=2 \
	    -print_final_stats=1 "$$scratch" tests/fuzz/corpus/SecretScanner 2>&1 | tail -n 25

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR)
