# SPDX-License-Identifier: GPL-3.0-or-later
# Convenience front end over the CMake presets.
PRESET ?= release
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)

.PHONY: all deps configure build run test bench accuracy accuracy-peers install package windows windows-package clean

all: build

deps:
	bash scripts/install-deps.sh --tests

configure:
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

# Only the program, from the build of what the package ships: a user who
# wants to tune needs neither the test libraries nor the wait for the suites.
run:
	cmake --preset package
	cmake --build --preset package -j $(JOBS) --target korvelo
	bash scripts/run-tuner.sh build/package $(ARGS)

test: build
	bash scripts/run-tests.sh $(BUILD)

bench: build
	bash scripts/run-bench.sh $(BUILD)

# The accuracy tables of the README: only the tools they run are built.
accuracy: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target korvelo-pluck korvelo-analyze accuracy_material
	bash scripts/accuracy.sh $(BUILD) $(JOBS)

# The same, with the independent tuners that are installed reading the
# sampled notes beside ours (aubio-tools, liblingot-dev): a comparison, not a test.
accuracy-peers: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target korvelo-pluck korvelo-analyze accuracy_material
	-cmake --build --preset $(PRESET) -j $(JOBS) --target accuracy_lingot
	bash scripts/accuracy.sh $(BUILD) $(JOBS) --peers

install:
	cmake --preset package
	cmake --build --preset package -j $(JOBS)
	cmake --install build/package

# The Debian package, build/package/korvelo_VERSION_ARCH.deb: only what it
# ships is built, so neither the test nor the benchmark libraries are needed.
package:
	cmake --preset package
	cmake --build --preset package -j $(JOBS)
	cd build/package && cpack -G DEB

# korvelo.exe for 64-bit Windows, cross-built with mingw-w64, and
# build/windows/korvelo-VERSION-windows.zip with it and its help file.
windows:
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target korvelo_zip

# The same files in a per-user installer, build/windows/korvelo-VERSION-windows.msi,
# made with wixl (Debian package wixl); the zip beside it.
windows-package:
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target korvelo_zip korvelo_msi

clean:
	rm -rf build
