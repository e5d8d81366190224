# Top-level Makefile: the README's two set-up commands are `make demo` and `make check`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
MAKEFLAGS  += --no-print-directory
WIN_BUILD  ?= build-win
DEB_BUILD  ?= build-deb
MINGW_CXX  ?= i686-w64-mingw32-g++
WINE       ?= wine
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE      ?= cmake

.PHONY: all build build-check asan windows python check check-unit check-e2e check-wine check-deb demo install deb fuzz fuzz-build fuzz-merge fuzz-coverage valgrind clean
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= lists cmdline reader comfile

# The Windows build and its run under wine need both tools; without them check says so.
HAVE_WINDOWS := $(shell command -v $(MINGW_CXX) >/dev/null 2>&1 && command -v $(WINE) >/dev/null 2>&1 && echo yes)

all: build

# The library, the driver, the generator rlload-gen and the sample's generator; the tests and
# benchmarks too once build-check has switched them on in this build folder.
build:
	@$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@$(CMAKE) --build $(BUILD) -j $(JOBS)

# The same build folder with the tests and benchmarks (GoogleTest, Google Benchmark).
build-check:
	@$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRLLOAD_TESTS=ON -DRLLOAD_BENCH=ON >/dev/null
	@$(CMAKE) --build $(BUILD) -j $(JOBS)

# The Python module rlload in $(BUILD)/python (PYTHONPATH=$(BUILD)/python finds it).
python:
	@$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRLLOAD_PYTHON=ON >/dev/null
	@$(CMAKE) --build $(BUILD) -j $(JOBS) --target rlload_python

asan:
	@$(CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DRLLOAD_SANITIZE=ON -DRLLOAD_TESTS=ON -DRLLOAD_BENCH=OFF >/dev/null
	@$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)

# rlload.dll and the Win32 host program rlload_host.exe, cross-built with mingw-w64.
windows:
	@$(CMAKE) -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@$(CMAKE) --build $(WIN_BUILD) -j $(JOBS)

# Every test: unit, end-to-end, reading API and Python tiers, then the same suite built with the
# sanitizers, then the Debian packages, then the end-to-end tier once more through rlload.dll
# under wine.
# (The packages are made first: the README's test compares its list of their files with them.)
check: build-check python asan deb
	@echo "== unit, end-to-end, reading API and Python tests"
	@cd $(BUILD) && RLLOAD_DEB_BUILD=$(CURDIR)/$(DEB_BUILD) ctest --output-on-failure
	@echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1 ctest --output-on-failure
	@echo "$(DEB_TEST_TITLE)"
	@$(DEB_TEST)
ifeq ($(HAVE_WINDOWS),yes)
	@$(MAKE) --no-print-directory check-wine
else
	@echo "== SKIPPED: the Windows DLL and the end-to-end tests under wine ($(MINGW_CXX) or $(WINE) is not installed)"
endif

# The end-to-end tests (the Linux-built program) with every case run by rlload_host.exe and
# rlload.dll under wine.
check-wine: build-check windows
	@echo "== rlload.dll: exports and imports"
	@sh tests/support/check_dll.sh $(WIN_BUILD)/rlload.dll $(WIN_BUILD)/rlload.dll.a include $(WIN_BUILD)/include
	@echo "== end-to-end tests through rlload.dll under wine"
	@sh tests/support/wine_run.sh $(WIN_BUILD) $(BUILD)/tests/e2e_tests

# Each tier of the first step of check on its own.
check-unit: build-check
	@cd $(BUILD) && ctest --output-on-failure -R '^unit$$'

check-e2e: build-check
	@cd $(BUILD) && ctest --output-on-failure -R '^e2e$$'

# Only what the demo runs: the driver and its library, and the Python module for its picture
# when the build makes one (Debian's python3 with pybind11 found); without it, no picture.
demo:
	@$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@$(CMAKE) --build $(BUILD) -j $(JOBS) --target rlload_driver
	@if [ -f $(BUILD)/python/cmake_install.cmake ]; then $(CMAKE) --build $(BUILD) -j $(JOBS) --target rlload_python; fi
	@sh demo/run.sh $(BUILD)/rlload

# The programs, the library with its headers, CMake package and pkg-config file, the manual
# pages and (when the build made it) the Python module under PREFIX (DESTDIR, when set, is put
# in front, as for a package).
PREFIX ?= /usr/local

install: build
	@$(CMAKE) --install $(BUILD) --prefix $(PREFIX)

# The Debian packages librlload0, librlload-dev, python3-rlload and rlload in $(DEB_BUILD): a
# build for /usr with Debian's compiler flags (dpkg-buildflags, from dpkg-dev), then cpack -G DEB
# (cmake/debian.cmake). Its own folder, since the packages' layout (/usr, the multiarch library
# folder, no run path) is fixed when the build is configured.
deb:
	@command -v dpkg-buildflags >/dev/null || { echo "make deb: dpkg-buildflags not found (Debian: dpkg-dev)"; exit 1; }
	@$(CMAKE) -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	    -DRLLOAD_DEBIAN=ON -DRLLOAD_PYTHON=ON -DRLLOAD_TESTS=OFF -DRLLOAD_BENCH=OFF \
	    -DCMAKE_C_FLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	    -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	    -DCMAKE_SHARED_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	    -DCMAKE_MODULE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" >/dev/null
	@$(CMAKE) --build $(DEB_BUILD) -j $(JOBS)
	@rm -f $(DEB_BUILD)/*.deb
	@cd $(DEB_BUILD) && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; echo "make deb: cpack failed"; exit 1; }
	@ls $(DEB_BUILD)/*.deb

# The packages made, checked (control fields, contents, lintian), installed into a throw-away
# root and tried there (tests/install/deb_test.sh); the last step of check but one.
DEB_TEST_TITLE = == the Debian packages: lintian, installed into a throw-away root, tried there
DEB_TEST = sh tests/install/deb_test.sh $(DEB_BUILD) $(BUILD)/rlload $(BUILD)/rlload-gen

check-deb: build-check deb
	@echo "$(DEB_TEST_TITLE)"
	@$(DEB_TEST)

# The targets' scratch folders go under $(FUZZ_BUILD)/scratch: a run that ends on a finding
# or at its time limit leaves its folder behind.
#
# Each libFuzzer target for FUZZ_SECONDS, from a working copy of its committed corpus (which
# grows as the run finds inputs), with its dictionary. A crash, a leak, a broken check or an
# input that runs longer than FUZZ_TIMEOUT seconds fails the target; what caused it lands in
# $(FUZZ_BUILD)/crashes/<target>. Each target is a rule of its own, so `make -j4 fuzz` runs the
# four side by side; each logs to $(FUZZ_BUILD)/fuzz_<target>.log and ends with one line of
# executions and coverage.
FUZZ_TIMEOUT ?= 10
FUZZ_FLAGS   ?=

fuzz: $(addprefix fuzz-,$(FUZZ_TARGETS))

# The reading API's target (make fuzz-api) takes RL files: it starts from the reader's corpus
# and dictionary.
fuzz_seed = $(if $(filter api,$1),reader,$1)

fuzz-build:
	@CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRLLOAD_FUZZ=ON >/dev/null
	@$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS)

fuzz-%: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/corpus/$* $(FUZZ_BUILD)/crashes/$*
	@rm -rf $(FUZZ_BUILD)/scratch/$* && mkdir -p $(FUZZ_BUILD)/scratch/$*
	@cp -n fuzz/corpus/$(call fuzz_seed,$*)/* $(FUZZ_BUILD)/corpus/$*/ 2>/dev/null || true
	@echo "== fuzz_$* for $(FUZZ_SECONDS) s (log: $(FUZZ_BUILD)/fuzz_$*.log)"
	@TMPDIR=$(CURDIR)/$(FUZZ_BUILD)/scratch/$* $(FUZZ_BUILD)/fuzz/fuzz_$* -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) \
	    -detect_leaks=1 -print_final_stats=1 $(if $(wildcard fuzz/dict/$(call fuzz_seed,$*).dict),-dict=fuzz/dict/$(call fuzz_seed,$*).dict) \
	    -artifact_prefix=$(FUZZ_BUILD)/crashes/$*/ $(FUZZ_FLAGS) $(FUZZ_BUILD)/corpus/$* \
	    >$(FUZZ_BUILD)/fuzz_$*.log 2>&1; \
	    rc=$$?; \
	    stats=$$(grep -E '^#[0-9]+' $(FUZZ_BUILD)/fuzz_$*.log | tail -1); \
	    if [ $$rc -ne 0 ]; then tail -40 $(FUZZ_BUILD)/fuzz_$*.log; echo "== fuzz_$*: FAILED ($$stats)"; exit 1; fi; \
	    echo "== fuzz_$*: nothing found: $$stats"

# What the working corpora found beyond the committed ones, back into fuzz/corpus (to be
# looked at and committed): the committed inputs stay as they are, with their names, and only
# inputs that reach something they do not are added, up to FUZZ_MERGE_MAX bytes each (so the
# replays in check stay quick; the large seeds give rise to many large variants).
FUZZ_MERGE_MAX ?= 4096

fuzz-merge: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	    rm -rf $(FUZZ_BUILD)/merged/$$t && mkdir -p $(FUZZ_BUILD)/merged/$$t && \
	    cp fuzz/corpus/$$t/* $(FUZZ_BUILD)/merged/$$t/ && \
	    mkdir -p $(FUZZ_BUILD)/scratch/merge && \
	    TMPDIR=$(CURDIR)/$(FUZZ_BUILD)/scratch/merge $(FUZZ_BUILD)/fuzz/fuzz_$$t -merge=1 $(FUZZ_BUILD)/merged/$$t $(FUZZ_BUILD)/corpus/$$t \
	        >$(FUZZ_BUILD)/merge_$$t.log 2>&1 || { tail -20 $(FUZZ_BUILD)/merge_$$t.log; exit 1; }; \
	    find $(FUZZ_BUILD)/merged/$$t -type f -size -$$(($(FUZZ_MERGE_MAX) + 1))c -exec cp -n {} fuzz/corpus/$$t/ \; && \
	    echo "== fuzz/corpus/$$t: $$(ls fuzz/corpus/$$t | wc -l) inputs"; \
	done

# Line coverage of the sources by each target's corpus (the working corpus of the last `make
# fuzz`, or the committed one), from a clang build with source-based coverage.
FUZZCOV_BUILD ?= build-fuzzcov
LLVM_PROFDATA ?= llvm-profdata
LLVM_COV      ?= llvm-cov

fuzz-coverage:
	@CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZCOV_BUILD) -DCMAKE_BUILD_TYPE=Debug -DRLLOAD_SANITIZE=ON \
	    -DRLLOAD_TESTS=OFF -DRLLOAD_BENCH=OFF -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
	    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
	@$(CMAKE) --build $(FUZZCOV_BUILD) -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	    corpus=$(FUZZ_BUILD)/corpus/$$t; [ -d $$corpus ] || corpus=fuzz/corpus/$$t; \
	    rm -rf $(FUZZCOV_BUILD)/prof/$$t && mkdir -p $(FUZZCOV_BUILD)/prof/$$t && \
	    LLVM_PROFILE_FILE=$(CURDIR)/$(FUZZCOV_BUILD)/prof/$$t/%p.profraw $(FUZZCOV_BUILD)/fuzz/fuzz_$$t $$corpus >/dev/null && \
	    $(LLVM_PROFDATA) merge -o $(FUZZCOV_BUILD)/prof/$$t.profdata $(FUZZCOV_BUILD)/prof/$$t/*.profraw && \
	    $(LLVM_COV) report $(FUZZCOV_BUILD)/fuzz/fuzz_$$t -instr-profile=$(FUZZCOV_BUILD)/prof/$$t.profdata src/ \
	        >$(FUZZCOV_BUILD)/prof/$$t.txt 2>/dev/null && \
	    echo "== fuzz_$$t over $$(ls $$corpus | wc -l) inputs of $$corpus: $$(tail -1 $(FUZZCOV_BUILD)/prof/$$t.txt | \
	        awk '{print "lines " $$10 " of " $$8 ", functions " $$7 " of " $$5 ", branches " $$13 " of " $$11}') \
	        (per file: $(FUZZCOV_BUILD)/prof/$$t.txt)" || exit 1; \
	done

# The end-to-end tests with every run of the driver under valgrind (not part of check: it
# takes minutes). A valgrind error changes the exit status the test sees (to 99, which no run
# of the system gives), and each run's report goes to a log of its own: any report at all
# fails the target, whatever the test made of the status. VALGRIND_FILTER narrows the cases
# (a --gtest_filter=... argument).
VALGRIND        ?= valgrind
VALGRIND_FILTER ?=
VALGRIND_LOGS   := $(CURDIR)/$(BUILD)/valgrind

valgrind: build-check
	@rm -rf $(VALGRIND_LOGS) && mkdir -p $(VALGRIND_LOGS)
	@echo "== end-to-end tests with the driver under valgrind (reports: $(VALGRIND_LOGS))"
	@RLLOAD_DRIVER_CMD="$(VALGRIND) -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect --log-file=$(VALGRIND_LOGS)/%p.log $(CURDIR)/$(BUILD)/rlload" \
	    $(BUILD)/tests/e2e_tests $(VALGRIND_FILTER); rc=$$?; \
	    runs=$$(ls $(VALGRIND_LOGS) | wc -l); \
	    bad=$$(find $(VALGRIND_LOGS) -name '*.log' -size +0c); \
	    if [ -n "$$bad" ]; then cat $$bad; echo "== valgrind: reports in $$(echo $$bad | wc -w) of $$runs runs"; exit 1; fi; \
	    if [ $$rc -ne 0 ]; then echo "== valgrind: the tests failed"; exit 1; fi; \
	    echo "== valgrind: $$runs runs of the driver, no report"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD) $(DEB_BUILD) $(FUZZ_BUILD) $(FUZZCOV_BUILD)
