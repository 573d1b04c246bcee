# make run                      build in release mode, run the monitor against a local tarnel-sim
# make run URL=wss://host/tarnel  the same against a real feed; ARGS="..." adds program options
# make check                    build with sanitizers (as make test does, in the same place) and run the
#                               unit tests alone: a few seconds once built
# make test                     build with sanitizers and run every test, a short run of each fuzz target,
#                               then the threaded ones under the thread sanitizer
# make deb                      build the Debian package, build/deb/mossgrove-tarnel_<version>_<arch>.deb
# make fuzz                     build the fuzz targets with clang (fuzz/README.md says how to run them)
# make bench                    build in release mode and run the benchmarks and the harnesses
# make throughput               raw mode against the minimal client and a Python peer, events a second
# make instructions             instructions per event under callgrind, raw mode against the minimal client
# make monitor-bench            the monitor in a terminal (tmux): throughput, memory, frames, idle cost
# make terminal-bytes           the bytes the monitor writes to its terminal at 20 events a second

JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: deps release run check test test-build deb fuzz bench throughput instructions monitor-bench terminal-bytes clean

deps:
	@scripts/deps.sh

release: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_TESTS=OFF -DTARNEL_BENCH=ON >/dev/null
	cmake --build build/release -j $(JOBS)

run: release
	@scripts/demo.sh $(ARGS)

# The sanitizers' build that check and test share.
test-build: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNEL_SANITIZE=ON >/dev/null
	cmake --build build/test -j $(JOBS)

check: test-build
	cd build/test && ctest -L unit --output-on-failure -j $(JOBS)

test: test-build
	cd build/test && ctest --output-on-failure -j $(JOBS)
	cd build/test && TARNEL_KERNELS=portable ctest -L unit --output-on-failure -j $(JOBS)
	$(MAKE) fuzz
	cd build/fuzz && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_TSAN=ON >/dev/null
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS)

# A release tree with Debian's build flags, and CPack's package from it.
deb: deps
	JOBS=$(JOBS) scripts/deb.sh build/deb

# The fuzz targets and only the libraries they feed, with clang.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DTARNEL_FUZZ=ON -DTARNEL_TESTS=OFF >/dev/null
	cmake --build build/fuzz -j $(JOBS) --target fuzzers

bench: release
	./build/release/bench/render_bench
	./build/release/bench/network_bench
	./build/release/bench/monitor_bench
	./build/release/bench/pane_bench
	./build/release/bench/raw_bench
	./build/release/bench/tui_bench
	/usr/bin/python3 bench/throughput.py
	/usr/bin/python3 bench/callgrind.py
	/usr/bin/python3 bench/monitor.py
	/usr/bin/python3 bench/terminal_bytes.py

throughput: release
	/usr/bin/python3 bench/throughput.py

instructions: release
	/usr/bin/python3 bench/callgrind.py

monitor-bench: release
	/usr/bin/python3 bench/monitor.py

terminal-bytes: release
	/usr/bin/python3 bench/terminal_bytes.py

clean:
	rm -rf build
