# On a new machine:
#   make test       install what is missing, build, run every test
#   make test-asan  the core and its unit tests under AddressSanitizer and UBSan
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)
# WERROR=ON turns compiler warnings into errors (CI).
WERROR ?= OFF

.PHONY: deps web-deps configure build run test test-asan bench clean

deps:
	@scripts/install-deps.sh

# The front end's packages, from the committed package-lock.json.
web-deps:
	@test -d web/node_modules || (cd web && npm ci --no-audit --no-fund)

configure: deps web-deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENLORE_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@$(BUILD_DIR)/desktop/penlore

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The core and its unit tests once more under AddressSanitizer and UBSan.
test-asan: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPENLORE_SANITIZE=ON -DPENLORE_DESKTOP=OFF -DPENLORE_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) -L unit

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
