# Every target sets itself up on a fresh Debian machine: missing packages are installed first.
# The build trees, their compilers, build types and sanitizers, and the sanitizers' run-time options
# are CMake presets (CMakePresets.json; `cmake --list-presets`); these targets run them.
JOBS ?= $(shell nproc)
# More ctest arguments for every test target, e.g. CTEST_ARGS="-R Archive" or "-LE slow".
CTEST_ARGS ?=
CTEST_FLAGS = -j $(JOBS) $(CTEST_ARGS)
FUZZ_SECONDS ?= 60
# Warnings fail the builds that developers and CI test with (WERROR=OFF to keep going); a plain
# `cmake` build keeps going too.
WERROR ?= ON
PREFIX ?= /usr/local

# $(call configure,PRESET) and $(call build_tree,PRESET): one tree of CMakePresets.json.
configure = cmake --preset $(1) -DKESTRUNE_WERROR=$(WERROR)
build_tree = cmake --build --preset $(1) -j $(JOBS)

.PHONY: all deps build test test-asan test-tsan test-clang install deb bench fuzz mutation clean

all: build

deps:
	@scripts/install-deps

build: deps
	$(call configure,default)
	$(call build_tree,default)

test: build
	ctest --preset default $(CTEST_FLAGS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, built by clang.
test-asan: deps
	$(call configure,asan)
	$(call build_tree,asan)
	ctest --preset asan $(CTEST_FLAGS)

# The tests that use threads under ThreadSanitizer, built by clang; only their programs are built.
# ThreadSanitizer needs the classic address-space layout on kernels with high mmap randomisation.
test-tsan: deps
	$(call configure,tsan)
	$(call build_tree,tsan)
	setarch $$(uname -m) -R ctest --preset tsan $(CTEST_FLAGS)

# The same suite built by clang.
test-clang: deps
	$(call configure,clang)
	$(call build_tree,clang)
	ctest --preset clang $(CTEST_FLAGS)

# make install PREFIX=/opt/kestrune: bin/, lib/kestrune/ (the platform library, add-ons/, translators/).
install: build
	cmake --install build --prefix $(PREFIX)

# A Debian package of the install, written to build/packages/.
deb: build
	cd build && cpack -G DEB -B packages
	@ls -1 build/packages/*.deb

bench: deps
	cmake --preset bench
	$(call build_tree,bench)
	scripts/run-benchmarks build-bench

fuzz: deps
	cmake --preset fuzz
	$(call build_tree,fuzz)
	scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

# Damaged archives of short tracks through kestrune-play under ASan and UBSan, for MUTATION_MINUTES
# (scripts/mutation-run tells what counts as a finding).
MUTATION_MINUTES ?= 20
mutation: deps
	$(call configure,asan)
	$(call build_tree,asan)
	scripts/mutation-run --build build-asan --minutes $(MUTATION_MINUTES)

clean:
	rm -rf build build-asan build-tsan build-clang build-bench build-fuzz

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
	@echo "        and the text file are no tracks (-v names them). On a device the next entry is extracted"
	@echo "        while one plays; with --null each is extracted when its turn comes, as nothing overlaps it."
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
