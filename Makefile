# Two entry points do all set-up on a fresh Debian 12 machine:
#   make run   installs missing packages, builds, starts Kestrelbay
#   make test  installs missing packages, builds, runs every test through ctest
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Line tables only (backtraces still name files and lines) and precompiled common
# headers; the libraries and test programs are compiled in unity batches (KB_UNITY, on
# by default) and linked with mold where it is installed, each link on one thread (the
# build runs many side by side).
CMAKE_ARGS ?= -DKB_PCH=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
              -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DKB_LINK_THREADS=1

.PHONY: all deps configure build test run clean

all: build

deps:
	scripts/install-deps

configure:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps
	$(MAKE) build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 600

run: deps
	$(MAKE) configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kestrelbay_runtime
	$(BUILD_DIR)/bin/kestrelbay

clean:
	rm -rf $(BUILD_DIR)
