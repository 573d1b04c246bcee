# make run ARGS="-raw -url ws://host:port/tarnel"   build in release mode and run the program
# make test                                          build with sanitizers and run every test
# make bench                                         build in release mode and run the benchmarks

JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: deps release run test bench clean

deps:
	@scripts/deps.sh

release: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_TESTS=OFF -DTARNEL_BENCH=ON >/dev/null
	cmake --build build/release -j $(JOBS)

run: release
	./build/release/mossgrove-tarnel $(ARGS)

test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNEL_SANITIZE=ON >/dev/null
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

bench: release
	./build/release/bench/render_bench
	./build/release/bench/raw_bench

clean:
	rm -rf build
