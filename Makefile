# Convenience front end over the CMake presets.
PRESET ?= release
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)

.PHONY: all deps configure build run test bench accuracy install package windows clean

all: build

deps:
	bash scripts/install-deps.sh --tests

configure:
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

# Only the program: a user who wants to tune need not wait for the suites.
run: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target korvelo
	bash scripts/run-tuner.sh $(BUILD) $(ARGS)

test: build
	bash scripts/run-tests.sh $(BUILD)

bench: build
	bash scripts/run-bench.sh $(BUILD)

# The accuracy table of the README: only the two tools it runs are built.
accuracy: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target korvelo-pluck korvelo-analyze
	bash scripts/accuracy.sh $(BUILD) $(JOBS)

install: build
	cmake --install $(BUILD)

# The Debian package, korvelo_VERSION_ARCH.deb in the build folder.
package: build
	cd $(BUILD) && cpack -G DEB

# korvelo.exe for 64-bit Windows, cross-built with mingw-w64, and
# build/windows/korvelo-VERSION-windows.zip with it and its help file.
windows:
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target korvelo_zip

clean:
	rm -rf build
