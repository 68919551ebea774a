#!/usr/bin/env bash
# Writes the seed archives of fuzz_archive into fuzz/seeds/archive/ with bsdtar (and those of
# fuzz_zip_directory into fuzz/seeds/zip_directory/): one small archive per
# format the translator reads, each with folders and short files, and a zip whose name is not UTF-8.
# The seeds are committed; run this only to make them again.
set -euo pipefail
out=$(cd "$(dirname "$0")/../seeds/archive" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
cd -- "$work"
mkdir -p album/cd2
printf 'RIFF tone' >album/01.wav
printf 'OggS outro' >album/cd2/02.ogg
mkdir legacy
printf 'caf\x82' >"$(printf 'legacy/caf\x82.txt')"
export LC_ALL=C
bsdtar -c --format zip -f "$out/album.zip" album
bsdtar -c --format zip --options zip:compression=store -f "$out/stored.zip" album
bsdtar -c --format zip -f "$out/legacy.zip" legacy
bsdtar -c --format 7zip -f "$out/album.7z" album
bsdtar -c --format pax -z -f "$out/album.tar.gz" album
bsdtar -c --format ustar -b 1 -f "$out/album.tar" album/cd2
bsdtar -c --format newc -f "$out/album.cpio" album
bsdtar -c --format odc -f "$out/album.odc.cpio" album
# An ISO 9660 image is at least some 40 KiB, mostly zeros; the seed is the image in gzip, which the
# translator opens the same way once the stream is unpacked.
bsdtar -c --format iso9660 --options '!joliet,!rockridge,pad=0' -f album.iso album
gzip -9n <album.iso >"$out/album.iso.gz"
rm -f -- "$out/album.iso"
bsdtar -c --format arbsd -f "$out/flat.a" album/01.wav
bsdtar -c --format xar -f "$out/album.xar" album
printf 'RIFF tone, compressed' | gzip -9n >"$out/tone.wav.gz"
printf 'RIFF tone, compressed' | bzip2 -9 >"$out/tone.wav.bz2"
printf 'RIFF tone, compressed' | xz -9 >"$out/tone.wav.xz"
# The seeds of fuzz_zip_directory: the plain zips above, and some of the zips its test compares with
# libzip (Zip64, a comment, Unicode Path fields, control bytes in names).
zips=$(cd "$out/../zip_directory" && pwd)
cp -- "$out/album.zip" "$out/stored.zip" "$out/legacy.zip" "$zips/"
mkdir fixtures
python3 "$here/../../tests/translators/zip/zip_fixtures.py" fixtures >/dev/null
for name in unicode_path infozip_zip64 python_comment control_bytes; do
    cp -- "fixtures/$name.zip" "$zips/"
done
# Seeds over 4 KiB slow every run; keep the corpus small.
for f in "$out"/* "$zips"/*; do
    if [ "$(stat -c %s "$f")" -gt 4096 ]; then
        echo "seed over 4 KiB: $f ($(stat -c %s "$f") bytes)" >&2
    fi
done
