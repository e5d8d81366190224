# Top-level Makefile: the README's two set-up commands are `make demo` and `make check`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
MAKEFLAGS  += --no-print-directory
WIN_BUILD  ?= build-win
MINGW_CXX  ?= i686-w64-mingw32-g++
WINE       ?= wine
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE      ?= cmake

.PHONY: all build asan windows check check-unit check-asan check-wine demo fuzz clean
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= lists cmdline reader comfile

# The Windows build and its run under wine need both tools; without them check says so.
HAVE_WINDOWS := $(shell command -v $(MINGW_CXX) >/dev/null 2>&1 && command -v $(WINE) >/dev/null 2>&1 && echo yes)

all: build

build:
	@$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@$(CMAKE) --build $(BUILD) -j $(JOBS)

asan:
	@$(CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DRLLOAD_SANITIZE=ON -DRLLOAD_BENCH=OFF >/dev/null
	@$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)

# rlload.dll and the Win32 host program rlload_host.exe, cross-built with mingw-w64.
windows:
	@$(CMAKE) -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@$(CMAKE) --build $(WIN_BUILD) -j $(JOBS)

# Every test: unit and end-to-end tiers, then the same suite built with the sanitizers, then
# the end-to-end tier once more through rlload.dll under wine.
check: build asan
	@echo "== unit and end-to-end tests"
	@cd $(BUILD) && ctest --output-on-failure
	@echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure
ifeq ($(HAVE_WINDOWS),yes)
	@$(MAKE) --no-print-directory check-wine
else
	@echo "== SKIPPED: the Windows DLL and the end-to-end tests under wine ($(MINGW_CXX) or $(WINE) is not installed)"
endif

# The end-to-end tests (the Linux-built program) with every case run by rlload_host.exe and
# rlload.dll under wine.
check-wine: build windows
	@echo "== rlload.dll: exports and imports"
	@sh tests/support/check_dll.sh $(WIN_BUILD)/rlload.dll
	@echo "== end-to-end tests through rlload.dll under wine"
	@sh tests/support/wine_run.sh $(WIN_BUILD) $(BUILD)/tests/e2e_tests

check-unit: build
	@cd $(BUILD) && ctest --output-on-failure -R unit

demo: build
	@sh demo/run.sh $(BUILD)/rlload

# Each libFuzzer target for FUZZ_SECONDS, from a copy of its committed corpus; crashes land in
# $(FUZZ_BUILD)/crashes/<target>.
fuzz:
	@CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRLLOAD_FUZZ=ON >/dev/null
	@$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/crashes/$$t; \
	    cp -n fuzz/corpus/$$t/* $(FUZZ_BUILD)/corpus/$$t/ 2>/dev/null || true; \
	    echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	    $(FUZZ_BUILD)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	        -artifact_prefix=$(FUZZ_BUILD)/crashes/$$t/ $(FUZZ_BUILD)/corpus/$$t || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD) $(FUZZ_BUILD)
