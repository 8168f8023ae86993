# The two set-up commands of a fresh machine are `make run` and `make test`.
.PHONY: deps deps-bench build run test bench screenshots clean

JOBS ?= $(shell nproc)

deps:
	@scripts/install-deps.sh base

deps-bench:
	@scripts/install-deps.sh bench

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

run: build
	@scripts/run-scanner.sh

test: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset asan
	ctest --preset fuzz
	ctest --preset tsan

bench: deps-bench build
	@bench/real-collections.sh
	@bench/run-bench.sh
	@bench/mixed-bench.sh
	@bench/heuristics-corpus.sh
	@bench/clamav-bench.sh
	@bench/cache-bench.sh
	@bench/archive-memory.sh

# Pictures of the window for the README, rendered by the program's own code offscreen.
screenshots: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS) --target scanner_window_tests scheduler_window_tests
	VYR_SCREENSHOTS_DIR=$(CURDIR)/docs/screenshots ctest --preset asan -R Screenshots

clean:
	rm -rf build
