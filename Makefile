# The whole set-up: `make run` and `make test`. Everything else is a helper.
BUILD_DIR   ?= build
BENCH_DIR   ?= build-release
BUILD_TYPE  ?= Debug
JOBS        ?= $(shell nproc)
DATA_DIR    ?= $(if $(XDG_DATA_HOME),$(XDG_DATA_HOME),$(HOME)/.local/share)/kestrune
LAUNCHER    := $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: all deps scrambler configure build run test bench screens clean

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
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(LAUNCHER) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@mkdir -p "$(DATA_DIR)"
	@cd "$(DATA_DIR)" && "$(CURDIR)/$(BUILD_DIR)/src/kestrune"

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(LAUNCHER) >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS) --target benchmarks
	@for b in $(BENCH_DIR)/bench/*_bench; do echo "== $$b"; "$$b" $(BENCH_ARGS) || exit 1; done

screens: build
	@mkdir -p $(BUILD_DIR)/screens
	@QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/src/kestrune_screens $(BUILD_DIR)/screens

clean:
	@rm -rf $(BUILD_DIR) $(BENCH_DIR)
