# make run    install what is missing, build, start Ondix (on a virtual display when there is none)
# make test   install what is missing, build, run every test (unit, gui, e2e, and the thread-sanitizer build)
# make bench  install what is missing, build the program and the benchmarks, run the benchmarks

BUILD      ?= build
BUILD_TSAN ?= build-tsan
JOBS       ?= $(shell nproc)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: all deps build build-bench build-tsan run test test-tsan bench clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

build-bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks

$(BUILD_TSAN)/CMakeCache.txt:
	cmake -S . -B $(BUILD_TSAN) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDIX_TSAN=ON

build-tsan: deps $(BUILD_TSAN)/CMakeCache.txt
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target tsan_tests

run: build
	@scripts/run.sh $(BUILD)

test: build build-tsan
	@# The benchmarks are compiled too where there are cores to spare, so none stops building unseen;
	@# a two-core machine skips them to keep the run short.
	@if [ $(JOBS) -ge 4 ]; then cmake --build $(BUILD) -j $(JOBS) --target benchmarks; fi
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD_TSAN) && ctest --output-on-failure -j $(JOBS) -L tsan

bench: build-bench
	@scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_TSAN)
