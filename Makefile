# Entry points: `make run` and `make test` work on a fresh machine.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 300

.PHONY: deps build run demo test test-sanitize test-tsan fuzz bench clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOB_WERROR=ON $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

run: build
	@for f in examples/*.pas examples/*.vb examples/*.js examples/*.vbs; do echo "== $$f"; build/tools/tresk/tresk run $$f || exit 1; done

# The Qt demo: ScriptA (VBScript) calls ScriptB (JScript) under one debugger.
demo: build
	build/demo/tresk-demo

test: build
	cd build && ctest -j $(JOBS) --output-on-failure

test-sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQOB_WERROR=ON -DQOB_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest -j $(JOBS) --output-on-failure

# The threading tests and the soak (labels "threads" and "soak") under ThreadSanitizer;
# the soak runs SOAK_SECONDS per language.
SOAK_SECONDS ?= 8
test-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DQOB_WERROR=ON -DQOB_TSAN=ON $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS) --target threads_tests
	cd build-tsan && QOB_SOAK_SECONDS=$(SOAK_SECONDS) ctest -j $(JOBS) --output-on-failure -L 'threads|soak'

# Every libFuzzer harness (tests/fuzz) for FUZZ_SECONDS each, built with clang in build-fuzz.
fuzz:
	@scripts/install-deps clang-14 libclang-rt-14-dev
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) CMAKE_FLAGS="$(CMAKE_FLAGS)" tests/fuzz/run-fuzzers

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQOB_BENCH=ON $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS)
	bench/run

clean:
	rm -rf build build-sanitize build-tsan build-bench build-fuzz
