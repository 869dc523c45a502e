# The two commands of the README:
#   make test   installs missing Debian packages, builds with the sanitizers and runs every test
#               (and the ARM64 crypto tests under qemu, see test-arm64)
#   make run    installs missing Debian packages, builds the program without sanitizers and
#               starts it
#   make lint   clang-tidy and the layout check on the C++ files changed since the merge base
#               with main, then the layout check of the whole tree (scripts/lint.sh); not
#               part of make test, which runs only the cheap whole-tree check (format-check)
#   make e2e    the end-to-end harness: the sanitizer build's program on a lab LAN under a
#               private desktop, both tiers (not run by CI)
JOBS ?= $(shell nproc)
TEST_DIR := build/test
TSAN_DIR := build/tsan
RELEASE_DIR := build/release
ARM64_DIR := build/arm64
CTEST_FLAGS := --output-on-failure --no-tests=error --timeout 900
# Tests run two per processor: many of them spend much of their time waiting on their peers,
# child processes, desktop servers and network namespaces, and one per processor left the
# cores idle half of the test stages. The fuzz targets fuzz for a fixed time each and keep
# one per processor, so that each gets a whole processor for its run.
TEST_JOBS ?= $(shell expr $(JOBS) \* 2)

# The stages of `make test`, in the order they run; scripts/ci-time.sh times each one.
TEST_STAGES := deps format-check test-build tsan-build test-fuzz test-asan test-tsan arm64-build arm64-run

.PHONY: test test-stages deps run-deps format-check test-build tsan-build test-fuzz test-asan test-tsan \
  test-arm64 arm64-build arm64-run bench bench-arm64 svg-all-icons clean run release-build e2e lint

test:
	@for stage in $(TEST_STAGES); do $(MAKE) --no-print-directory $$stage || exit 1; done

test-stages:
	@echo $(TEST_STAGES)

test-fuzz:
	ctest --test-dir $(TEST_DIR) $(CTEST_FLAGS) -j$(JOBS) -L fuzz

# The end-to-end harness's full tier (label e2e_full) runs only from `make e2e`.
test-asan:
	ctest --test-dir $(TEST_DIR) $(CTEST_FLAGS) -j$(TEST_JOBS) -LE 'fuzz|e2e_full'

test-tsan:
	ctest --test-dir $(TSAN_DIR) $(CTEST_FLAGS) -j$(TEST_JOBS)

# The Debian packages of both lists, then the pinned npm packages of the tests: the layout
# comparisons' oracle (cached in build/layout-oracle) and the media query test's browser
# driver (build/mq-browser); nothing happens for one that is there already.
deps:
	@scripts/install-deps.sh run test
	@html/layout/tests/setup_layout_oracle.sh
	@html/css/tests/setup_mq_browser.sh

# Only what building and running the program needs.
run-deps:
	@scripts/install-deps.sh run

# The editor basics of every source and .clang-format's layout of every C++ file but those
# not formatted yet (scripts/format-pending.txt); a few seconds, before anything is built.
format-check:
	@JOBS=$(JOBS) scripts/format-check.py

# The program in a release tree (no sanitizers, no tests; ccache when installed), started
# on the desktop of this session. Without one it says so before building anything.
run:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "Quenvail needs a graphical desktop session: DISPLAY is not set" >&2; exit 1; fi
	@$(MAKE) --no-print-directory run-deps release-build
	$(RELEASE_DIR)/app/quenvail

# The end-to-end harness (app/e2e/, label e2e): builds the test tree's program and the
# harness, runs the smoke and the full tier and prints "N passed, M failed" with the first
# scan's wall time beside nmap -sn's (scripts/e2e.sh).
e2e: deps
	CC=clang CXX=clang++ cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DQUENVAIL_SANITIZE=ON -DQUENVAIL_FUZZ=ON
	cmake --build $(TEST_DIR) -j$(JOBS) --target app_e2e_tests
	@scripts/e2e.sh $(TEST_DIR)

lint:
	@JOBS=$(JOBS) scripts/lint.sh $(TEST_DIR)

release-build:
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENVAIL_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j$(JOBS) --target quenvail

# One clang tree for the tests and the fuzz targets: the libraries are compiled once with
# AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's coverage.
test-build:
	CC=clang CXX=clang++ cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DQUENVAIL_SANITIZE=ON -DQUENVAIL_FUZZ=ON
	cmake --build $(TEST_DIR) -j$(JOBS)

# The threading tests under ThreadSanitizer, which cannot share a binary with ASan.
tsan-build:
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENVAIL_TSAN=ON
	cmake --build $(TSAN_DIR) -j$(JOBS) --target quenvail_tsan_tests

# The ARM64 build of the run-time and crypto libraries with their tests (Debian's cross
# compiler, no sanitizers, optimised for the emulator), its crypto tests run under
# qemu-aarch64 on several processor models and feature sets (scripts/test-arm64.sh).
# Warnings are errors there, as in the other test trees.
# Skipped with a message when the cross compiler or qemu is missing.
ARM64_TARGETS := platform_rtl_tests crypto_tests crypto_hash_tests crypto_cipher_tests
HAVE_ARM64 := $(shell command -v aarch64-linux-gnu-g++ >/dev/null && command -v qemu-aarch64 >/dev/null && echo yes)
test-arm64: arm64-build arm64-run

arm64-build:
ifeq ($(HAVE_ARM64),yes)
	cmake -S . -B $(ARM64_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake -DQUENVAIL_CRYPTO_ONLY=ON -DQUENVAIL_WERROR=ON
	cmake --build $(ARM64_DIR) -j$(JOBS) --target $(ARM64_TARGETS)
else
	@echo "test-arm64: skipped (needs aarch64-linux-gnu-g++ and qemu-aarch64: g++-aarch64-linux-gnu, qemu-user)"
endif

arm64-run:
ifeq ($(HAVE_ARM64),yes)
	JOBS=$(JOBS) scripts/test-arm64.sh $(ARM64_DIR)
endif

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build/bench -j$(JOBS)

# The speed of each ARM64 kernel beside the portable code, emulated (-cpu max).
bench-arm64:
	cmake -S . -B $(ARM64_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake -DQUENVAIL_CRYPTO_ONLY=ON
	cmake --build $(ARM64_DIR) -j$(JOBS) --target crypto_arm64_kernel_speed
	QEMU_CPU=max qemu-aarch64 -L /usr/aarch64-linux-gnu $(ARM64_DIR)/crypto/crypto_arm64_kernel_speed

# Every icon of the installed themes drawn by the SVG canvas renderer beside rsvg-convert at
# scale 1 and on a device scale of 2, for the figures (not a stage of make test). Configures
# the test tree as test-build does (quick when it is configured already).
svg-all-icons:
	CC=clang CXX=clang++ cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DQUENVAIL_SANITIZE=ON -DQUENVAIL_FUZZ=ON
	cmake --build $(TEST_DIR) -j$(JOBS) --target html_svg_tests
	QUENVAIL_SVG_ALL_ICONS=1 $(TEST_DIR)/html/html_svg_tests --gtest_filter='SvgRsvgAllIcons.*'

clean:
	rm -rf build
