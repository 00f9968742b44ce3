# Two set-up commands on a fresh Debian 12 machine: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES = cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools \
  libqt6network6 zlib1g-dev libfreeimage-dev libssl-dev libgtest-dev \
  libbenchmark-dev xvfb xauth xdotool fonts-dejavu-core fonts-wine \
  shared-mime-info desktop-file-utils xdg-utils libxcb1-dev
# Only `make fuzz` needs these.
FUZZ_PACKAGES = clang
# Only `make sanitize` needs this: its second build reuses the compiler cache.
SANITIZE_PACKAGES = ccache
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

.PHONY: deps install-packages configure build run test bench sanitize fuzz clean

deps:
	@$(MAKE) --no-print-directory install-packages WANT="$(PACKAGES)"

install-packages:
	@missing=""; for p in $(WANT); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  echo "installing:$$missing"; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# Only what a user runs; the tests and benchmarks wait for `make test`.
run: configure
	@echo "Building the programs only (not the tests: \`make test\` builds those), then starting Corvane."
	cmake --build $(BUILD) --target programs -j$(JOBS)
	$(BUILD)/bin/Corvane

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: build
	cmake --build $(BUILD) --target bench -j$(JOBS)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# in a folder of its own; the first report ends the test program that made
# it. Kept out of CI: it doubles the build.
sanitize: deps
	@$(MAKE) --no-print-directory install-packages WANT="$(SANITIZE_PACKAGES)"
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCV_BENCH=OFF \
	  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
	  -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
	  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	cd $(SANITIZE_BUILD) && \
	  ASAN_OPTIONS=halt_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

# libFuzzer targets, kept out of CI: make fuzz, then run build-fuzz/fuzz/<target>.
fuzz: deps
	@$(MAKE) --no-print-directory install-packages WANT="$(FUZZ_PACKAGES)"
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCV_FUZZ=ON -DCV_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz --target fuzzers -j$(JOBS)

clean:
	rm -rf $(BUILD)
