# Every target sets itself up on a fresh Debian machine: missing packages are installed first.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
CTEST_FLAGS := --output-on-failure -j $(JOBS)
# Sanitizer runs stop at the first report and print where it came from.
SAN_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
           UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
           TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/scripts/tsan.supp
FUZZ_SECONDS ?= 60
# Warnings fail the builds that developers and CI test with (WERROR=OFF to keep going); a plain
# `cmake` build keeps going too.
WERROR ?= ON
PREFIX ?= /usr/local

.PHONY: all deps build test test-asan test-tsan test-clang test-release install deb bench fuzz clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_WERROR=$(WERROR)
	cmake --build build -j $(JOBS)

test: build
	cd build && ctest $(CTEST_FLAGS)

test-asan: deps
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKESTRUNE_SANITIZE=address,undefined -DKESTRUNE_WERROR=$(WERROR)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SAN_ENV) ctest $(CTEST_FLAGS)

# ThreadSanitizer needs the classic address-space layout on kernels with high mmap randomisation.
test-tsan: deps
	cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKESTRUNE_SANITIZE=thread -DKESTRUNE_WERROR=$(WERROR)
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && $(SAN_ENV) setarch $$(uname -m) -R ctest $(CTEST_FLAGS) -L threads

# The same suite built by clang, and once as an optimised Release build (GCC finds other warnings at -O3).
test-clang: deps
	CC=clang CXX=clang++ cmake -S . -B build-clang $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKESTRUNE_WERROR=$(WERROR)
	cmake --build build-clang -j $(JOBS)
	cd build-clang && ctest $(CTEST_FLAGS)

test-release: deps
	cmake -S . -B build-release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_WERROR=$(WERROR)
	cmake --build build-release -j $(JOBS)
	cd build-release && ctest $(CTEST_FLAGS)

# make install PREFIX=/opt/kestrune: bin/, lib/kestrune/ (the platform library, add-ons/, translators/).
install: build
	cmake --install build --prefix $(PREFIX)

# A Debian package of the install, written to build/packages/.
deb: build
	cd build && cpack -G DEB -B packages
	@ls -1 build/packages/*.deb

bench: deps
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_TESTS=OFF -DKESTRUNE_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	scripts/run-benchmarks build-bench

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DKESTRUNE_TESTS=OFF -DKESTRUNE_FUZZ=ON -DKESTRUNE_SANITIZE=address,undefined
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-tsan build-clang build-release build-bench build-fuzz

# A guided tour of the whole chain: a sample album is written, listed, played and written out.
DEMO_DIR := demo-out
DEMO_ALBUM := $(DEMO_DIR)/album.zip $(DEMO_DIR)/album.7z
.PHONY: demo
demo: build
	@echo
	@echo "== 1/4  Writing a sample album into $(DEMO_DIR)/ with kestrune-make-album:"
	@echo "        three tones (FLAC, Ogg Vorbis, WAV), packed into a zip (with a sub-folder and a"
	@echo "        text file) and into a 7z."
	build/bin/kestrune-make-album $(DEMO_DIR)
	@echo
	@echo "== 2/4  Listing the archives: the archive add-on (Kestrune.so) asks the best translator (the"
	@echo "        libzip one for the zip, the libarchive one for the 7z) for the entries and hands the"
	@echo "        player one path per entry, shown as the path inside the archive. Nothing is extracted yet."
	build/bin/kestrune-play --list $(DEMO_ALBUM)
	@echo
	@echo "== 3/4  Playing the album through the whole chain: each entry is extracted when its turn"
	@echo "        comes and decoded by the decoder add-on (SndfileDecoder.so). --null decodes without"
	@echo "        sound; leave it out to hear the tones. Tracks play in natural order; folder entries"
	@echo "        and the text file are no tracks (-v names them). The next entry is extracted while one plays."
	build/bin/kestrune-play --null $(DEMO_ALBUM)
	@echo
	@echo "== 4/4  Writing every track as a WAV file into $(DEMO_DIR)/wav/ (numbered by playlist place,"
	@echo "        so the tracks of both archives stay apart):"
	build/bin/kestrune-play --out $(DEMO_DIR)/wav $(DEMO_ALBUM)
	@ls -1 $(DEMO_DIR)/wav
	@echo
	@echo "Done. Try: build/bin/kestrune-play $(DEMO_DIR)/album.zip   (plays on the default audio device)"
	@echo "      and: build/bin/kestrune-play --about                (the add-ons' About boxes)"
	@echo "      and: build/bin/kestrune-player demo-out/album.zip   (the desktop player, on a display)"
