# make run    install what is missing, build, start Ondix (on a virtual display when there is none)
# make test   install what is missing, build, run every test (unit, gui, e2e; where there are 4 cores
#             or more also the thread-sanitizer build, the whole suite built with AddressSanitizer
#             and UndefinedBehaviorSanitizer and, where clang is present, the fuzz targets, briefly)
# make bench  install what is missing, build the program and the benchmarks, run the benchmarks
# make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS (from a new random
#             seed each time, or FUZZ_SEED)

BUILD      ?= build
BUILD_TSAN ?= build-tsan
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 5
FUZZ_SEED  ?= 0
# The names of the tests run again in the passes of `make test` (scripts/run-tests.sh).
RERUN_LOG  := $(abspath $(BUILD))/re-runs.log
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: all deps build build-bench build-tsan build-asan build-fuzz run test test-tsan test-asan fuzz bench clean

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

$(BUILD_ASAN)/CMakeCache.txt:
	cmake -S . -B $(BUILD_ASAN) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDIX_ASAN=ON

build-asan: deps $(BUILD_ASAN)/CMakeCache.txt
	cmake --build $(BUILD_ASAN) -j $(JOBS)

# The whole suite on the sanitized programs and libraries: a memory error or undefined behaviour
# ends the test that meets it. Each test runs once; a failed test that drives a browser or an office
# suite (scripts/rerunnable-tests.txt), which the sanitized Ondix loaded by the whole suite beside it
# may find answering late, runs up to twice more (a memory error recurs on the same path, and its
# report is printed each time). Any other failure fails the pass.
test-asan: build-asan
	@scripts/run-tests.sh $(BUILD_ASAN) $(JOBS) 2

$(BUILD_FUZZ)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DONDIX_FUZZ=ON -DONDIX_FUZZ_SECONDS=$(FUZZ_SECONDS) -DONDIX_FUZZ_SEED=$(FUZZ_SEED)

build-fuzz: deps $(BUILD_FUZZ)/CMakeCache.txt
	@# The run time and seed are taken again on every call, not only when the tree is first made.
	cmake -S . -B $(BUILD_FUZZ) -DONDIX_FUZZ_SECONDS=$(FUZZ_SECONDS) -DONDIX_FUZZ_SEED=$(FUZZ_SEED) >/dev/null
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets

fuzz: build-fuzz
	cd $(BUILD_FUZZ) && ctest --output-on-failure -j $(JOBS) -L fuzz

run: build
	@scripts/run.sh $(BUILD)

# The threaded parts built with the thread sanitizer, and their tests.
test-tsan: build-tsan
	@scripts/run-tests.sh $(BUILD_TSAN) $(JOBS) 0 -L tsan

test: build
	@# The benchmarks are compiled too where there are cores to spare, so none stops building unseen.
	@# A two-core machine skips them and the sanitized and fuzz builds (`make test-tsan`, `make
	@# test-asan`, `make fuzz` run those alone): building them there takes longer than the suite.
	@if [ $(JOBS) -ge 4 ]; then cmake --build $(BUILD) -j $(JOBS) --target benchmarks; fi
	@# Each test runs once. The reading tests that drive a browser or an office suite, which a machine
	@# loaded by the whole suite may leave late now and then, run once more when they failed
	@# (scripts/rerunnable-tests.txt); any other failure fails the run. The re-runs of every pass are
	@# counted in the last line.
	@: > $(RERUN_LOG)
	@ONDIX_RERUN_LOG=$(RERUN_LOG) scripts/run-tests.sh $(BUILD) $(JOBS) 1
	@if [ $(JOBS) -ge 4 ]; then ONDIX_RERUN_LOG=$(RERUN_LOG) $(MAKE) --no-print-directory test-tsan; fi
	@if [ $(JOBS) -ge 4 ]; then ONDIX_RERUN_LOG=$(RERUN_LOG) $(MAKE) --no-print-directory test-asan; fi
	@# The suite's short fuzz pass replays the seeds and a fixed stretch of inputs from them (one seed),
	@# so that a run's outcome is the code's and not the draw's; `make fuzz` draws a new seed each time.
	@if [ $(JOBS) -ge 4 ] && command -v clang++ >/dev/null 2>&1; then $(MAKE) --no-print-directory fuzz FUZZ_SEED=1; fi
	@if [ $(JOBS) -ge 4 ]; then echo "re-runs: $$(wc -l < $(RERUN_LOG)) ($$(tr '\n' ' ' < $(RERUN_LOG) | sed 's/ $$//'))"; fi

bench: build-bench
	@scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_TSAN) $(BUILD_ASAN) $(BUILD_FUZZ)
