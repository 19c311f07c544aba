# The developer's commands. Each one installs what is missing, configures and
# builds first, so a fresh clone needs nothing else.

BUILD_DIR ?= build
JOBS      ?= $(shell nproc)
CMAKE_ARGS ?=
DESKTOP_SESSION := tests/support/desktop-session
CTEST := ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 300

.PHONY: all deps configure build run run-xvfb test bench clean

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

clean:
	rm -rf $(BUILD_DIR)
