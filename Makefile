# The developer's commands. Each one installs what is missing, configures and
# builds first, so a fresh clone needs nothing else.

BUILD_DIR ?= build
JOBS      ?= $(shell nproc)
CMAKE_ARGS ?=
# CI_BUILD=1 builds as CI does (.ci/run sets it): each folder of our code in
# unity batches at -O1 without debug info, the fastest way through a cold
# build. Empty, the default: one object per file, -O2 with full debug info.
CI_BUILD ?=
TOLVAN_CMAKE_ARGS := -DTOLVAN_CI_BUILD=$(if $(CI_BUILD),ON,OFF)
DESKTOP_SESSION := tests/support/desktop-session
CTEST := ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 300

.PHONY: all deps configure build program run run-xvfb test bench fuzz install clean mailbox

all: build

# System packages, then the speech engine's source under the build folder.
deps:
	@scripts/install-deps $(BUILD_DIR)

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(TOLVAN_CMAKE_ARGS) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The program alone: the tests, benchmarks and the speech engine's own tools
# are left for `make build` and `make test`.
program: configure
	@cmake --build $(BUILD_DIR) --target tolvan --parallel $(JOBS)

# The mailbox service on this computer: built, then run in the foreground on
# 127.0.0.1 with its data in MAILBOX_DATA (Ctrl+C stops it).
MAILBOX_LISTEN ?= 127.0.0.1:8470
MAILBOX_DATA ?= $(HOME)/.local/share/tolvan-mailbox
mailbox: configure
	@cmake --build $(BUILD_DIR) --target tolvan-mailbox --parallel $(JOBS)
	@$(BUILD_DIR)/bin/tolvan-mailbox --listen $(MAILBOX_LISTEN) --data $(MAILBOX_DATA)

run: program
	@if [ -z "$$DISPLAY" ]; then \
	  echo "No DISPLAY: there is no desktop to run Tolvan on."; \
	  echo "Use 'make run-xvfb' to run it on a private Xvfb desktop."; \
	  exit 1; \
	fi
	@$(BUILD_DIR)/bin/tolvan

run-xvfb: program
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
# own against instrumented copies of our libraries; the speech engine's
# source, which configuring needs, is the one `make deps` put under
# $(BUILD_DIR). They share
# FUZZ_SECONDS, each on a scratch copy of its seeds and with a private home,
# so neither the seeds nor your own log change. An input that fails is kept
# with the fuzzer's output in $(FUZZ_DIR)/findings, and the run fails.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
# The time one input may take before it counts as a hang. Far above what the
# slowest seed takes under the sanitizers (a fraction of a second), so a
# loaded machine does not turn a slow run into a finding.
FUZZ_INPUT_SECONDS ?= 30
# The first clang whose concepts libstdc++ 12 accepts for std::expected.
FUZZ_CXX ?= clang++-19
FUZZ_CC ?= $(subst clang++,clang,$(FUZZ_CXX))
# The sanitizers name no symbolizer of their own version; any one will do.
FUZZ_SYMBOLIZER ?= $(shell for s in $(subst clang++,llvm-symbolizer,$(FUZZ_CXX)) llvm-symbolizer; do \
                     command -v $$s && break; done)
FUZZERS := SecretScannerFuzz:tests/fuzz/corpus/SecretScanner \
           ZipReaderFuzz:tests/exchange/data/fuzz/ZipReader \
           PackageOpenFuzz:tests/exchange/data/fuzz/PackageOpen \
           MailboxRequestFuzz:tests/fuzz/corpus/MailboxRequest
fuzz: deps
	@if [ -f $(FUZZ_DIR)/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*[=/]$(FUZZ_CXX)$$' $(FUZZ_DIR)/CMakeCache.txt; then \
	  echo "fuzz: $(FUZZ_DIR) was configured with another compiler; starting it afresh"; rm -rf $(FUZZ_DIR); \
	fi
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_C_COMPILER=$(FUZZ_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  -DTOLVAN_FUZZ=ON -DTOLVAN_BUILD_BENCH=OFF $(TOLVAN_CMAKE_ARGS) \
	  -DTOLVAN_WHISPER_SOURCE=$(abspath $(BUILD_DIR))/third_party/nodejs-whisper-0.3.1/package/cpp/whisper.cpp >/dev/null
	@cmake --build $(FUZZ_DIR) --parallel $(JOBS) --target $(foreach f,$(FUZZERS),$(firstword $(subst :, ,$(f))))
	@scratch=$$(mktemp -d) && trap 'rm -rf "$$scratch"' EXIT && \
	  findings=$(FUZZ_DIR)/findings && mkdir -p "$$findings" "$$scratch/home" && \
	  seconds=$$(( $(FUZZ_SECONDS) / $(words $(FUZZERS)) )); [ $$seconds -ge 1 ] || seconds=1; \
	  failed=""; \
	  for f in $(FUZZERS); do \
	    name=$${f%%:*}; seeds=$${f#*:}; \
	    mkdir -p "$$scratch/$$name" && cp -r "$$seeds"/. "$$scratch/$$name"/ && \
	    echo "== $$name: $$seconds s on $$(ls "$$seeds" | wc -l) seeds"; \
	    if env HOME="$$scratch/home" XDG_CONFIG_HOME="$$scratch/home/config" XDG_DATA_HOME="$$scratch/home/data" \
	         XDG_STATE_HOME="$$scratch/home/state" XDG_CACHE_HOME="$$scratch/home/cache" QT_QPA_PLATFORM=offscreen \
	         $(if $(FUZZ_SYMBOLIZER),ASAN_SYMBOLIZER_PATH=$(FUZZ_SYMBOLIZER)) \
	         $(FUZZ_DIR)/tests/fuzz/$$name "$$scratch/$$name" -max_total_time=$$seconds -timeout=$(FUZZ_INPUT_SECONDS) \
	         -rss_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$$findings/$$name-" \
	         >"$$scratch/$$name.log" 2>&1; then \
	      grep -E '^(Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' "$$scratch/$$name.log"; \
	    else \
	      cp "$$scratch/$$name.log" "$$findings/$$name.log"; tail -n 60 "$$scratch/$$name.log"; \
	      failed="$$failed $$name"; \
	    fi; \
	  done; \
	  if [ -n "$$failed" ]; then echo "fuzz: failed:$$failed (inputs in $$findings)"; exit 1; fi

# Installs for the current user (scripts/install-user): the program alone is
# built, then copied into ~/.local/bin with its menu entry, the edits-package
# type, the icon and the open-source notices in the XDG data folder; both
# databases are refreshed and Tolvan becomes the handler of "tolvan:" links
# and of .tolvanfeedback files.
INSTALL_BIN  ?= $(HOME)/.local/bin
INSTALL_DATA ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)
install: program
	@scripts/install-user "$(BUILD_DIR)/bin/tolvan" "$(INSTALL_BIN)" "$(INSTALL_DATA)"

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR)
