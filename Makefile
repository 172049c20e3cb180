# The whole set-up: `make run` and `make test`. Everything else is a helper.
SANITIZE    ?=
BUILD_DIR   ?= $(if $(SANITIZE),build-sanitize,build)
BENCH_DIR   ?= build-release
FUZZ_DIR    ?= build-fuzz
FUZZ_SECONDS ?= 60
# libFuzzer's seed: 0 draws one; a fixed one repeats the same run.
FUZZ_SEED   ?= 0
BUILD_TYPE  ?= Debug
JOBS        ?= $(shell nproc)
PREFIX      ?= /usr/local
PACKAGE_DIR ?= build-package
DATA_DIR    ?= $(if $(XDG_DATA_HOME),$(XDG_DATA_HOME),$(HOME)/.local/share)/kestrune
LAUNCHER    := $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: all deps scrambler configure build run test bench screens fuzz install package clean

all: build

deps:
	@bash scripts/install-deps.sh

# The random-state scrambler's packages, wherever Node and npm are present;
# without them the program makes random-move scrambles and this step is silent.
scrambler:
	@if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then \
	  if [ ! -f scrambler/node_modules/.package-lock.json ] || \
	     [ scrambler/package-lock.json -nt scrambler/node_modules/.package-lock.json ]; then \
	    (cd scrambler && npm ci --no-audit --no-fund --loglevel=error) || \
	      echo "scrambler packages not installed: random-move scrambles only"; \
	  fi; \
	fi

configure: deps scrambler
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DKESTRUNE_SANITIZE=$(if $(SANITIZE),ON,OFF) $(LAUNCHER) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@mkdir -p "$(DATA_DIR)"
	@cd "$(DATA_DIR)" && "$(CURDIR)/$(BUILD_DIR)/src/kestrune"

test: build
	@cd $(BUILD_DIR) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Each fuzz target of fuzz/ for FUZZ_SECONDS (libFuzzer, built with clang).
fuzz: deps
	@bash scripts/install-deps.sh --fuzz
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only" \
	  -DCMAKE_CXX_COMPILER=clang++ \
	  -DKESTRUNE_FUZZ=ON $(LAUNCHER) >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers
	@mkdir -p $(FUZZ_DIR)/corpus
	@for f in $(CURDIR)/$(FUZZ_DIR)/fuzz/fuzz_*; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  name=$$(basename $$f); corpus=$(CURDIR)/$(FUZZ_DIR)/corpus/$$name; mkdir -p $$corpus; \
	  echo "== $$name"; \
	  QT_QPA_PLATFORM=offscreen $$f -max_total_time=$(FUZZ_SECONDS) -seed=$(FUZZ_SEED) -print_final_stats=1 \
	    -artifact_prefix=$(CURDIR)/$(FUZZ_DIR)/$$name- $$corpus $(CURDIR)/fuzz/seeds/$$name > $$corpus.log 2>&1; \
	  status=$$?; grep -E '^(stat::number_of_executed_units|stat::new_units_added)|ERROR|SUMMARY' $$corpus.log; \
	  [ $$status -eq 0 ] || { echo "$$name found a fault: see $$corpus.log"; exit 1; }; \
	done

# The program, its scrambler, menu entry, icons and metainfo under PREFIX.
install: build
	@cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# A Debian package (Release build) in $(PACKAGE_DIR)/kestrune_<version>_amd64.deb.
package: deps scrambler
	@cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(LAUNCHER) >/dev/null
	@cmake --build $(PACKAGE_DIR) -j $(JOBS) --target kestrune icons
	@cd $(PACKAGE_DIR) && cpack -G DEB >/dev/null && ls -1 $(CURDIR)/$(PACKAGE_DIR)/*.deb

bench: deps scrambler
	@cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(LAUNCHER) >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS) --target benchmarks
	@for b in $(BENCH_DIR)/bench/*_bench; do echo "== $$b"; "$$b" $(BENCH_ARGS) || exit 1; done

screens: build
	@mkdir -p $(BUILD_DIR)/screens
	@QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/src/kestrune_screens $(BUILD_DIR)/screens

clean:
	@rm -rf build build-sanitize $(BENCH_DIR) $(FUZZ_DIR) $(PACKAGE_DIR)
