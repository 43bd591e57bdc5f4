# Brevlo — the commands a user and a developer need; CMake does the building.
#   make run      install missing packages, build, install into dist/ and start it
#   make test     install missing packages (with the test tools), build with tests, run them
#   make bench    build and run the benchmarks (the program measured from outside)
#   make fuzz     build the fuzz targets with clang and fuzz each for FUZZ_SECONDS (60)
#   make install PREFIX=/some/folder   put a portable program folder there and
#                 add it to the desktop's menu (install-folder: without the menu)
#   make dist     build/brevlo-<version>-linux-<arch>.tar.gz, the release archive
#   make test WERROR=1   the same with compiler warnings as errors (as CI does)
#   make test-sanitize   every test against a build with AddressSanitizer and
#                 UndefinedBehaviorSanitizer, in build/sanitize
#   make check-format    whether the code is formatted as .clang-format says
#   make clean    remove the build folders (never touches dist/list.dat or dist/QZ.ini)

PREFIX ?= $(CURDIR)/dist
# "PREFIX=~/Brevlo" arrives here with its tilde unexpanded from shells that
# expand it only in assignments (zsh, dash); it means the home folder.
override PREFIX := $(patsubst ~/%,$(HOME)/%,$(patsubst ~,$(HOME),$(PREFIX)))
BUILD_DIR ?= build/release
TEST_BUILD_DIR ?= build/test
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

CMAKE ?= cmake

.PHONY: all run test bench install install-folder dist deps test-deps clean

all: $(BUILD_DIR)/.built

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

fuzz-deps:
	@scripts/install-deps --fuzz

$(BUILD_DIR)/.built: deps FORCE
	$(CMAKE) -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBREVLO_TESTS=OFF -DBREVLO_BENCH=OFF
	$(CMAKE) --build $(BUILD_DIR) -j $(JOBS)
	@touch $@

install-folder: $(BUILD_DIR)/.built
	$(CMAKE) --install $(BUILD_DIR) --prefix "$(PREFIX)"

# A real installation gets its entry in the user's menu (installing again
# replaces it); the trial folder of `make run` does not.
install: install-folder
	"$(PREFIX)/brevlo" --add-to-menu

run: PREFIX := $(CURDIR)/dist
run: install-folder
	"$(CURDIR)/dist/brevlo"

dist: $(BUILD_DIR)/.built
	@scripts/make-dist $(BUILD_DIR)

# WERROR=1 turns compiler warnings into errors.
WERROR ?= 0
WERROR_FLAG = -DBREVLO_WERROR=$(if $(filter 1 ON on yes,$(WERROR)),ON,OFF)

test: test-deps
	$(CMAKE) -S . -B $(TEST_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVLO_TESTS=ON -DBREVLO_BENCH=OFF $(WERROR_FLAG)
	$(CMAKE) --build $(TEST_BUILD_DIR) -j $(JOBS)
	cd $(TEST_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The unit, ui and end-to-end tests again, against a build of their own with
# the sanitizers: a memory error, undefined behaviour or a leak fails the test.
SANITIZE_BUILD_DIR ?= build/sanitize
.PHONY: test-sanitize check-format
test-sanitize: test-deps
	$(CMAKE) -S . -B $(SANITIZE_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVLO_TESTS=ON -DBREVLO_BENCH=OFF -DBREVLO_SANITIZE=ON $(WERROR_FLAG)
	$(CMAKE) --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	cd $(SANITIZE_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

check-format: test-deps
	scripts/check-format

# The store's own code timed in process, then the installed program as a
# user sees it: a Release build installed into a temporary program folder
# and driven from outside on private X displays (bench/screen).
bench: test-deps
	$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBREVLO_TESTS=OFF -DBREVLO_BENCH=ON
	$(CMAKE) --build build/bench -j $(JOBS)
	build/bench/bench/brevlo_bench
	@set -e; folder=$$(mktemp -d "$${TMPDIR:-/tmp}/brevlo-bench-install.XXXXXX"); \
	trap 'rm -rf "$$folder"' EXIT; \
	$(CMAKE) --install build/bench --prefix "$$folder/program" >/dev/null; \
	build/bench/bench/screen/brevlo-screen-bench "$$folder/program" build/bench/bench/screen

# Each target fuzzes from its seed corpus in fuzz/corpus; what it finds new
# goes to build/fuzz/corpus/<name>, and an input that fails a check is
# left as build/fuzz/crash-*. Copy an input worth keeping into the seed
# corpus, where `make test` runs it from then on.
FUZZ_SECONDS ?= 60
FUZZERS := recordfile linedecode search qzini request manifest
fuzz: fuzz-deps
	CC=clang CXX=clang++ $(CMAKE) -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVLO_TESTS=OFF -DBREVLO_BENCH=OFF -DBREVLO_FUZZ=ON
	$(CMAKE) --build build/fuzz -j $(JOBS) --target brevlo_fuzzers
	@set -e; for f in $(FUZZERS); do \
	  mkdir -p build/fuzz/corpus/$$f; \
	  echo "== fuzz_$$f for $(FUZZ_SECONDS) s"; \
	  build/fuzz/fuzz/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/ build/fuzz/corpus/$$f fuzz/corpus/$$f; \
	done

clean:
	rm -rf build

FORCE:
