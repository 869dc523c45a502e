# The two commands of the README:
#   make test   installs missing Debian packages, builds with the sanitizers and runs every test
#   make run    (added when the program starts) builds and runs the program
JOBS ?= $(shell nproc)
TEST_DIR := build/test
FUZZ_DIR := build/fuzz
TSAN_DIR := build/tsan
CTEST_FLAGS := --output-on-failure --no-tests=error -j$(JOBS) --timeout 900

.PHONY: test deps test-build fuzz-build tsan-build bench clean

test: deps test-build fuzz-build tsan-build
	ctest --test-dir $(FUZZ_DIR) $(CTEST_FLAGS) -L fuzz
	ctest --test-dir $(TEST_DIR) $(CTEST_FLAGS)
	ctest --test-dir $(TSAN_DIR) $(CTEST_FLAGS)

deps:
	@scripts/install-deps.sh

test-build:
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENVAIL_SANITIZE=ON
	cmake --build $(TEST_DIR) -j$(JOBS)

# The fuzz targets are built by clang in a tree of their own.
fuzz-build:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DQUENVAIL_TESTS=OFF -DQUENVAIL_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j$(JOBS) --target quenvail_fuzzers

# The threading tests under ThreadSanitizer, which cannot share a binary with ASan.
tsan-build:
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENVAIL_TSAN=ON
	cmake --build $(TSAN_DIR) -j$(JOBS) --target quenvail_tsan_tests

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build/bench -j$(JOBS)

clean:
	rm -rf build
