# Two commands do all the set-up: `make run` and `make test`.
BUILD_DIR ?= build
ASAN_DIR  ?= build-asan
TSAN_DIR  ?= build-tsan
BENCH_DIR ?= build-bench
FUZZ_DIR  ?= build-fuzz
# Seconds each fuzz target runs for in `make fuzz`.
FUZZ_SECONDS ?= 60
JOBS      ?= $(shell nproc)
# Extra cmake options for every configuration, e.g. CI's -DZARP_WERROR=ON.
CMAKE_EXTRA ?=

.PHONY: deps configure build run test test-engine test-scalar test-asan test-tsan bench fuzz fuzz-build fuzz-corpus clean

deps:
	@bash scripts/install_deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_EXTRA)

# Options given on the command line reach a build folder that is configured already too.
configure: deps $(BUILD_DIR)/build.ninja
	$(if $(strip $(CMAKE_EXTRA)),cmake -S . -B $(BUILD_DIR) $(CMAKE_EXTRA))

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	cd $(BUILD_DIR) && ./zarp

test: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The engine tests once more on the plain reference paths of every kernel (ZARP_SIMD=scalar).
test-scalar: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target zarp_engine_tests
	ZARP_SIMD=scalar ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -L engine

# Engine tests under address and undefined-behaviour sanitizers (no Qt needed).
test-asan: deps
	@test -f $(ASAN_DIR)/build.ninja || cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DZARP_SANITIZE=ON -DZARP_BUILD_UI=OFF -DZARP_BUILD_BENCH=OFF $(CMAKE_EXTRA)
	cmake --build $(ASAN_DIR) -j $(JOBS) --target zarp_engine_tests
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) -L engine

# The engine tests that run worker threads, under the thread sanitizer (no Qt needed).
test-tsan: deps
	@test -f $(TSAN_DIR)/build.ninja || cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DZARP_TSAN=ON -DZARP_BUILD_UI=OFF -DZARP_BUILD_BENCH=OFF $(CMAKE_EXTRA)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target zarp_engine_tests
	ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -L threaded

# Speed is measured on a Release build of the engine, one benchmark program after the other.
bench: deps
	@test -f $(BENCH_DIR)/build.ninja || cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DZARP_BUILD_UI=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench_*; do test -x $$b -a -f $$b || continue; echo "== $$b"; $$b; done

# The readers under libFuzzer (clang, address and undefined-behaviour sanitizers), each for FUZZ_SECONDS.
fuzz-build: deps
	@test -f $(FUZZ_DIR)/build.ninja || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARP_FUZZ=ON -DZARP_BUILD_UI=OFF -DZARP_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target zarp_fuzz_targets fuzz_seed_corpus

fuzz: fuzz-build
	bash fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(JOBS)

# Rewrites the seed corpus of fuzz/corpus from the files the program writes.
fuzz-corpus: fuzz-build
	rm -rf fuzz/corpus
	$(FUZZ_DIR)/fuzz/fuzz_seed_corpus fuzz/corpus

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(BENCH_DIR) $(FUZZ_DIR)
