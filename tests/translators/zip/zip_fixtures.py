#!/usr/bin/env python3
"""Writes the zips that the zip translator's own reader of the central directory is compared on, into
FOLDER, and prints one line per zip: its file name and who should read its directory, "reader" (the
translator's own reader) or "libzip" (one the reader leaves to libzip). Usage: zip_fixtures.py FOLDER

They are made as users' tools make them (Python's zipfile, Info-ZIP's zip) and as damage leaves them
(cut short, counts that lie, offsets outside the file, a name past the directory's end)."""
import os
import shutil
import struct
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
from raw_name_zip import unicode_path_field, write_zip  # noqa: E402

folder = sys.argv[1]
cases = []


def case(name, reader):
    cases.append((name, "reader" if reader else "libzip"))
    return os.path.join(folder, name)


def python_zip(path, entries, comment=b"", compression=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", compression) as z:
        for name, data in entries:
            z.writestr(name, data)
        z.comment = comment


album = [("Album/", b""), ("Album/01 Intro.wav", b"RIFF intro" * 50), ("Album/02 Song.wav", b"RIFF song"),
         ("Album/cover.jpg", b"\xff\xd8 picture")]
python_zip(case("python.zip", True), album)
python_zip(case("python_stored.zip", True), album, compression=zipfile.ZIP_STORED)
python_zip(case("python_utf8.zip", True), [("Кино/Звезда.wav", b"RIFF"), ("Café/Ça va.wav", b"RIFF")])
python_zip(case("python_comment.zip", True), album, comment=b"Ripped by someone, PK\x01\x02 in words")
python_zip(case("python_empty.zip", True), [])
with zipfile.ZipFile(case("python_force_zip64.zip", True), "w") as z:
    with z.open("big.wav", "w", force_zip64=True) as f:
        f.write(b"RIFF forced" * 100)
    z.writestr("small.wav", b"RIFF")
# More entries than the end record can count: Zip64's end records carry the count.
with zipfile.ZipFile(case("python_zip64_count.zip", True), "w", zipfile.ZIP_STORED) as z:
    for i in range(65536 + 10):
        z.writestr("d%d/%06d.wav" % (i // 1000, i), b"")

# Names as stored by DOS and Windows tools (CP866, no flag), marked ones, and names libzip reads in its
# own way: control bytes, a NUL, a UTF-8 flag on bytes that are not UTF-8.
cp866 = "Кино/Кукушка.mp3".encode("cp866")
write_zip(case("legacy_cp866.zip", True), [(cp866, b"data", b""), ("Кино/Звезда.mp3".encode("cp866"), b"x", b"")],
          host=0)
write_zip(case("utf8_flag.zip", True), [("Кино/Кукушка.mp3".encode(), b"data", b"")], flag=0x800)
write_zip(case("utf8_flag_not_utf8.zip", False), [(cp866, b"data", b"")], flag=0x800)
write_zip(case("control_bytes.zip", True), [(b"tab\there.wav", b"a", b""), (b"bell\x07.wav", b"b", b""),
                                            (b"del\x7f.wav", b"c", b"")])
write_zip(case("nul_in_name.zip", False), [(b"nul\x00name.wav", b"a", b"")])
write_zip(case("unicode_path.zip", True),
          [(cp866, b"data", unicode_path_field(cp866, "Кино/Кукушка.mp3".encode())),
           (b"stale.mp3", b"x", unicode_path_field(b"stale.mp3", "Другое.mp3".encode(), crc_matches=False)),
           (b"bad.mp3", b"y", unicode_path_field(b"bad.mp3", b"\xff\xfe not UTF-8")),
           (b"empty.mp3", b"z", unicode_path_field(b"empty.mp3", b""))], host=0)

# Info-ZIP's zip as people run it.
work = os.path.join(folder, "infozip-work")
os.makedirs(os.path.join(work, "Album", "CD2"))
for name, data in (("Album/01.wav", b"RIFF one" * 100), ("Album/CD2/02.wav", b"RIFF two"),
                   ("Album/Кукушка.wav", b"RIFF three")):
    with open(os.path.join(work, name), "wb") as f:
        f.write(data)


def infozip(name, reader, *args, stdin=None):
    subprocess.run(["zip", "-q", *args, os.path.abspath(case(name, reader)), "-r", "Album"], cwd=work,
                   check=True, input=stdin, env=dict(os.environ, LC_ALL="C.UTF-8"))


infozip("infozip.zip", True)
infozip("infozip_zip64.zip", True, "-fz")
infozip("infozip_encrypted.zip", True, "-P", "secret")
infozip("infozip_comment.zip", True, "-z", stdin=b"A comment\n")
# A box set stored as it is: the inner zip's end record lies in the outer one's tail.
shutil.copy(os.path.join(folder, "infozip.zip"), os.path.join(work, "Album", "CD1.zip"))
infozip("infozip_box_set.zip", False, "-0")
shutil.rmtree(work)

# Damage, from the plain zip: where the end record and the last central header lie.
with open(os.path.join(folder, "python.zip"), "rb") as f:
    plain = f.read()
end = plain.rfind(b"PK\x05\x06")
(directory_size, directory,) = struct.unpack_from("<II", plain, end + 12)
last = plain.rfind(b"PK\x01\x02", 0, end)


def damaged(name, data, reader=False):
    with open(case(name, reader), "wb") as f:
        f.write(data)


def patched(at, fmt, *values):
    data = bytearray(plain)
    struct.pack_into(fmt, data, at, *values)
    return bytes(data)


damaged("cut_in_directory.zip", plain[:directory + directory_size // 2])
damaged("cut_in_end_record.zip", plain[:-6])
damaged("cut_in_last_entry.zip", plain[:directory // 2] + plain[directory:])
damaged("count_too_high.zip", patched(end + 8, "<HH", len(album) + 1, len(album) + 1))
damaged("count_too_low.zip", patched(end + 8, "<HH", len(album) - 1, len(album) - 1))
damaged("counts_disagree.zip", patched(end + 8, "<H", len(album) - 1))
damaged("directory_outside.zip", patched(end + 16, "<I", len(plain) + 100))
damaged("directory_size_too_big.zip", patched(end + 12, "<I", directory_size + 1000))
damaged("directory_size_too_small.zip", patched(end + 12, "<I", directory_size - 10))
damaged("name_past_end.zip", patched(last + 28, "<H", 0xFFF0))
damaged("extra_past_end.zip", patched(last + 30, "<H", 0x4000))
damaged("local_header_outside.zip", patched(last + 42, "<I", len(plain) * 2), reader=True)
damaged("not_a_header.zip", patched(directory, "<I", 0x12345678))
damaged("trailing_bytes.zip", plain + b"\0" * 100)
damaged("data_before.zip", b"#!/bin/sh\nexit 0\n" + plain)
damaged("spanned_disk.zip", patched(end + 4, "<HH", 1, 1))
# Zip64 end records that lie.
with open(os.path.join(folder, "python_zip64_count.zip"), "rb") as f:
    big = f.read()
locator = big.rfind(b"PK\x06\x07")
data = bytearray(big)
struct.pack_into("<Q", data, locator + 8, len(big) + 10)
damaged("zip64_locator_outside.zip", bytes(data))
data = bytearray(big)
zip64_end = struct.unpack_from("<Q", big, locator + 8)[0]
struct.pack_into("<Q", data, zip64_end + 32, 12)
damaged("zip64_counts_disagree.zip", bytes(data))
# The 32-bit end record names another directory than the Zip64 one: readers of either see other zips.
data = bytearray(big)
struct.pack_into("<I", data, big.rfind(b"PK\x05\x06") + 16, 1000)
damaged("zip64_end_records_disagree.zip", bytes(data))

for name, reader in cases:
    print(name, reader)
