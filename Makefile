# Larkspur build commands. Every target installs what is missing first (scripts/deps).
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: deps test ci-optimised run demo bench fuzz tsan clean format

deps:
	bash scripts/deps

# Debug build with warnings as errors and address + undefined-behaviour sanitizers.
build/build.ninja: CMakeLists.txt
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DLARKSPUR_SANITIZE=address

test: deps build/build.ninja
	cmake --build build -j $(JOBS)
	ctest --test-dir build --output-on-failure -j $(JOBS)

# The threaded suites under ThreadSanitizer; CI runs it after `make test`. Only the
# threaded test programs of the network core, the tracker, video on demand and live
# distribution are built and run, to keep it short. The server suites as well:
# make tsan TSAN_ONLY= TSAN_TARGETS=all TSAN_TESTS='^(net|server)_'
TSAN_ONLY ?= net;torrent;tracker;Rmff;btvod;progclient;live
TSAN_TARGETS ?= net_buffers net_locks net_connections net_listener net_many_connections \
  net_modulevars tracker_rounds btvod_store btvod_engine btvod_peer_conduct \
  live_distribution live_scheduling_waits progclient_protocol
empty :=
space := $(empty) $(empty)
TSAN_TESTS ?= ^($(subst $(space),|,$(strip $(TSAN_TARGETS))))$$
tsan: deps
	cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DLARKSPUR_SANITIZE=thread \
	  -DLARKSPUR_ONLY="$(TSAN_ONLY)"
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_TARGETS)
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/server/tsan.supp" \
	  ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)' -E '^fuzz_'

# The optimised tree of `make run` and `make bench` (warnings are errors there too).
build-release/build.ninja: CMakeLists.txt
	cmake -S . -B build-release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

# Builds the optimised tree (what ships and the benchmarks) without running anything:
# CI calls it after `make test`, so that a warning only the optimiser reports cannot land.
ci-optimised: deps build-release/build.ninja
	cmake --build build-release -j $(JOBS) --target all benchmarks

# Builds the desktop client in the optimised tree and starts it (arguments: RUN_ARGS,
# e.g. make run RUN_ARGS=clip.rm). Without a display it says so; try xvfb-run -a.
RUN_ARGS ?=
run: deps build-release/build.ninja
	cmake --build build-release -j $(JOBS) --target larkspur
	./build-release/src/client/larkspur $(RUN_ARGS)

# The whole system on this machine (tracker, server, publishing and live nodes, the
# desktop client) until Ctrl-C: scripts/demo, with DEMO_ARGS (e.g. --screenshot PNG).
# The sample's index tool is built with the tests, outside the optimised tree's default.
demo: deps build-release/build.ninja
	cmake --build build-release -j $(JOBS) --target all larkspur-rmindex
	bash scripts/demo $(DEMO_ARGS)

bench: deps build-release/build.ninja
	cmake --build build-release -j $(JOBS) --target benchmarks
	bash scripts/bench build-release

FUZZ_SECONDS ?= 30
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARKSPUR_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)
	bash scripts/fuzz build-fuzz $(FUZZ_SECONDS)

format:
	find src tests bench fuzz tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build build-release build-fuzz build-tsan
