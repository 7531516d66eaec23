# The two set-up commands of the README, and the chores around them.
BUILD   ?= build
RELEASE := $(BUILD)/release
CHECK   := $(BUILD)/check
ASAN    := $(BUILD)/asan
FUZZ    := $(BUILD)/fuzz
JOBS    ?= $(shell nproc)
CMAKE_COMMON := -G Ninja -DPELLITH_WERROR=ON

.PHONY: run build deb test test-sanitize bench fuzz fuzz-short format format-check clean

run: build
	$(RELEASE)/pellith

build:
	scripts/install-deps build
	cmake -S . -B $(RELEASE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DPELLITH_TESTS=OFF
	cmake --build $(RELEASE)

# The Debian package, build/pellith_<version>_<arch>.deb, from the Release build.
deb: build
	scripts/install-deps deb
	cpack --config $(RELEASE)/CPackConfig.cmake -B $(BUILD)

test:
	scripts/install-deps test
	cmake -S . -B $(CHECK) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(CHECK)
	ctest --test-dir $(CHECK) --output-on-failure -j $(JOBS)

test-sanitize:
	scripts/install-deps test
	cmake -S . -B $(ASAN) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DPELLITH_SANITIZE=ON
	cmake --build $(ASAN)
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

bench:
	scripts/install-deps bench
	cmake -S . -B $(RELEASE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DPELLITH_TESTS=OFF -DPELLITH_BENCH=ON
	cmake --build $(RELEASE)
	bench/run-all $(RELEASE)

FUZZ_SECONDS ?= 600
fuzz:
	scripts/install-deps fuzz
	CXX=clang++ cmake -S . -B $(FUZZ) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLITH_TESTS=OFF -DPELLITH_FUZZ=ON
	cmake --build $(FUZZ)
	fuzz/run-all $(FUZZ) $(FUZZ_SECONDS)

fuzz-short:
	$(MAKE) fuzz FUZZ_SECONDS=30

format:
	scripts/install-deps format
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	scripts/install-deps format
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
