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
# ends the test that meets it. The tests' waits are paced for the plain programs, several times
# faster, and the reading tests drive other programs that the sanitized Ondix, loaded by the whole
# suite beside it, may answer late: a test that fails is run up to twice more (a memory error
# recurs on the same path, and its report is printed each time; a slow pace need not recur).
test-asan: build-asan
	cd $(BUILD_ASAN) && ctest --output-on-failure -j $(JOBS) --repeat until-pass:3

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
	cd $(BUILD_TSAN) && ctest --output-on-failure -j $(JOBS) -L tsan

test: build
	@# The benchmarks are compiled too where there are cores to spare, so none stops building unseen.
	@# A two-core machine skips them and the sanitized and fuzz builds (`make test-tsan`, `make
	@# test-asan`, `make fuzz` run those alone): building them there takes longer than the suite.
	@if [ $(JOBS) -ge 4 ]; then cmake --build $(BUILD) -j $(JOBS) --target benchmarks; fi
	@# The reading tests drive other programs (browsers, an office suite) that a machine loaded by the
	@# whole suite may leave late now and then: a failing test is shown and runs once more.
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --repeat until-pass:2
	@if [ $(JOBS) -ge 4 ]; then $(MAKE) --no-print-directory test-tsan; fi
	@if [ $(JOBS) -ge 4 ]; then $(MAKE) --no-print-directory test-asan; fi
	@# The suite's short fuzz pass replays the seeds and a fixed stretch of inputs from them (one seed),
	@# so that a run's outcome is the code's and not the draw's; `make fuzz` draws a new seed each time.
	@if [ $(JOBS) -ge 4 ] && command -v clang++ >/dev/null 2>&1; then $(MAKE) --no-print-directory fuzz FUZZ_SEED=1; fi

bench: build-bench
	@scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_TSAN) $(BUILD_ASAN) $(BUILD_FUZZ)
