# The two set-up commands of the README, and the chores around them.
BUILD   ?= build
RELEASE := $(BUILD)/release
INTERPRETER := $(BUILD)/interpreter
CHECK   := $(BUILD)/check
ASAN    := $(BUILD)/asan
FUZZ    := $(BUILD)/fuzz
WEB     := $(BUILD)/web
WEBCORE := $(BUILD)/web-core
WINDOWS := $(BUILD)/windows
EDITORS := $(BUILD)/editors
VSIX    := $(EDITORS)/pellith.vsix
JOBS    ?= $(shell nproc)
CMAKE_COMMON := -G Ninja -DPELLITH_WERROR=ON

.PHONY: run build deb editors windows test test-sanitize bench fuzz fuzz-short web serve format format-check clean

run: build
	$(RELEASE)/pellith

build:
	scripts/install-deps build
	cmake -S . -B $(RELEASE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DPELLITH_TESTS=OFF
	cmake --build $(RELEASE)

# The Debian package, build/pellith_<version>_<arch>.deb, from the Release
# build, with the VS Code extension.
deb: build editors
	scripts/install-deps deb
	cmake -S . -B $(RELEASE) -DPELLITH_VSIX=$(abspath $(VSIX))
	cmake --build $(RELEASE)
	cpack --config $(RELEASE)/CPackConfig.cmake -B $(BUILD)

# The Windows build: static binaries cross-compiled with mingw-w64 in
# $(WINDOWS), and their zip, pellith-<version>-windows-x86_64.zip, beside them.
windows:
	scripts/install-deps windows
	cmake -S . -B $(WINDOWS) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DPELLITH_TESTS=OFF \
	    -DCMAKE_TOOLCHAIN_FILE=$(abspath platform/windows/mingw-w64.cmake) -DPELLITH_PLATFORM=windows
	cmake --build $(WINDOWS)

# The VS Code extension, $(VSIX): the npm modules as the lockfile has them
# (npm ci, which runs no install scripts), packaged by vsce.
editors:
	scripts/install-deps editors
	@if [ ! -e editors/vscode/node_modules/.package-lock.json ] || \
	    [ editors/vscode/package-lock.json -nt editors/vscode/node_modules/.package-lock.json ]; then \
	    echo "cd editors/vscode && npm ci"; \
	    (cd editors/vscode && npm ci --ignore-scripts --no-audit --no-fund) && \
	    touch editors/vscode/node_modules/.package-lock.json; \
	fi
	mkdir -p $(EDITORS)
	cd editors/vscode && npx --no-install vsce package --allow-missing-repository \
	    -o $(abspath $(VSIX)) </dev/null

test: web editors windows
	scripts/install-deps test
	cmake -S . -B $(CHECK) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DPELLITH_WEB_SITE=$(abspath $(WEB)) -DPELLITH_VSIX=$(abspath $(VSIX)) \
	    -DPELLITH_EDITOR_TESTS=ON -DPELLITH_WINDOWS_BUILD=$(abspath $(WINDOWS))
	cmake --build $(CHECK)
	ctest --test-dir $(CHECK) --output-on-failure -j $(JOBS)

test-sanitize:
	scripts/install-deps test
	cmake -S . -B $(ASAN) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DPELLITH_SANITIZE=ON
	cmake --build $(ASAN)
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

# The benchmarks, with a second pellith built without the native tier beside
# the first, for the suite's interpreter column.
bench: web
	scripts/install-deps bench
	cmake -S . -B $(RELEASE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DPELLITH_TESTS=OFF -DPELLITH_BENCH=ON
	cmake --build $(RELEASE)
	cmake -S . -B $(INTERPRETER) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DPELLITH_TESTS=OFF \
	    -DPELLITH_NATIVE=OFF
	cmake --build $(INTERPRETER) --target pellith
	bench/run-all $(RELEASE) $(INTERPRETER)

# The playground: the site in $(WEB), any static host serves it as it is.
# Emscripten's tools run with the node on the PATH; NODE_PATH lets one that is
# not Debian's find Debian's modules. The npm modules are installed (npm ci,
# which runs no install scripts and downloads no browser) when missing or
# older than the lockfile.
EMENV := NODE_PATH=/usr/share/nodejs
web:
	scripts/install-deps web
	@if [ ! -e web/node_modules/.package-lock.json ] || \
	    [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then \
	    echo "cd web && npm ci"; \
	    (cd web && npm ci --ignore-scripts --no-audit --no-fund) && \
	    touch web/node_modules/.package-lock.json; \
	fi
	$(EMENV) emcmake cmake -S . -B $(WEBCORE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
	    -DPELLITH_PLATFORM=web -DPELLITH_SITE_DIR=$(abspath $(WEB))
	$(EMENV) cmake --build $(WEBCORE)

serve: web
	node web/serve.mjs $(WEB) 8080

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
