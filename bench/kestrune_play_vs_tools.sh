#!/usr/bin/env bash
# Whole process: kestrune-play against the tools users know, on the same archives in the same run.
# Each pair of commands runs by turns (ours, theirs, ours, ...) so that a disturbance of the shared
# machine hits both, and the medians are compared; every ratio is printed with its goal and met or
# MISSED. Memory is the peak resident size of whole processes.
#
# Usage: bench/kestrune_play_vs_tools.sh BUILD_DIR [--quick]
# Needs kestrune-play in BUILD_DIR/bin, and bsdtar, unzip, zip, tar, gzip, 7z, flac, sox and python3.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [--quick]}
quick=${2:-}
play="$build/bin/kestrune-play"
[ -x "$play" ] || { echo "$0: no $play" >&2; exit 1; }
for tool in bsdtar unzip zip tar gzip 7z flac sox python3 bc; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done

# Sizes: the goals name 2,000 short tracks, 10,000 listed entries, 100,000 and 1,000,000 entries for
# memory, a tar.gz beyond the kept-entries budget (256 MiB) and a 10-minute FLAC.
short=2000 many=10000 big=$((3 << 20)) huge_tracks=100 huge_size=$((4 << 20)) runs=3
memory_counts="100000 1000000" flac_seconds=600
if [ "$quick" = "--quick" ]; then
    short=300 many=2000 big=$((1 << 20)) huge_tracks=20 huge_size=$((1 << 20)) runs=3
    memory_counts="20000" flac_seconds=60
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench-XXXXXX")
shm=
busy=()
cleanup() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
    [ -z "$shm" ] || rm -rf "$shm"
}
trap cleanup EXIT

# WAV tracks of noise: COUNT files of BYTES data bytes each in FOLDER.
tracks() {
    python3 - "$1" "$2" "$3" <<'PY'
import os, random, struct, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(folder, exist_ok=True)
rng = random.Random(1)
for i in range(count):
    data = rng.randbytes(size)
    header = b"RIFF" + struct.pack("<I", 36 + size) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16)
    with open(os.path.join(folder, "track%05d.wav" % i), "wb") as f:
        f.write(header + b"data" + struct.pack("<I", size) + data)
PY
}

# An archive of COUNT empty entries with names as long as an album's, written the way Python's zipfile
# and tarfile write them (fast for a million entries, where making the files first would not be).
empty_entries() { # zip|tgz PATH COUNT
    python3 - "$@" <<'PY'
import io, sys, tarfile, zipfile
kind, path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
name = lambda i: "Artist Name/Album Title (%d)/%02d Track Title Of A Song %07d.flac" % (i // 1000, i % 100, i)
if kind == "zip":
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(count):
            z.writestr(name(i), b"")
else:
    with tarfile.open(path, "w:gz", compresslevel=1, format=tarfile.GNU_FORMAT) as t:
        for i in range(count):
            info = tarfile.TarInfo(name(i))
            t.addfile(info, io.BytesIO(b""))
PY
}

# Runs every command once, failing the benchmark when one fails: a failing run is fast, and its figure
# would look like a goal met.
checked() {
    if ! "$@" >/dev/null 2>"$work/stderr"; then
        echo "$0: failed: $*" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
}

seconds_of() { # command...: prints the wall time of one checked run
    local start end
    start=$(date +%s.%N)
    checked "$@"
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Runs two shell functions by turns, $runs times each, after one warm-up run of each, and leaves their
# median wall times in $ours and $theirs.
by_turns() { # ours_function theirs_function
    local a=() b=() _
    checked "$1"
    checked "$2"
    for _ in $(seq "$runs"); do
        a+=("$(seconds_of "$1")")
        b+=("$(seconds_of "$2")")
    done
    ours=$(median "${a[@]}")
    theirs=$(median "${b[@]}")
}

verdict() { if (($(echo "$1 <= $2" | bc -l))); then echo met; else echo MISSED; fi; }

report() { # what ours theirs goal
    local ratio
    ratio=$(echo "$2 / $3" | bc -l)
    printf '%-70s %7.3f s vs %7.3f s  ratio %5.2f  goal <= %.1f  %s\n' "$1" "$2" "$3" "$ratio" "$4" \
        "$(verdict "$ratio" "$4")"
}

compare() { # what goal ours_function theirs_function
    by_turns "$3" "$4"
    report "$1" "$ours" "$theirs" "$2"
}

# Peak resident memory of a command, in KiB; a failing run stops the benchmark.
peak_kib() {
    if ! /usr/bin/time -o "$work/peak" -f %M "$@" >/dev/null 2>"$work/stderr"; then
        echo "$0: failed: $*" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    tail -1 "$work/peak"
}

extract_with_bsdtar() { rm -rf "$work/x" && mkdir "$work/x" && bsdtar -xf "$1" -C "$work/x"; }

echo "== making the archives"
tracks "$work/short" "$short" 8000
# The tar.gz twice: from a sorted list of names, and as GNU tar stores a folder, in the order the folder
# reads, which the player's sorted order jumps back and forth through.
(cd "$work/short" && zip -q -r "$work/short.zip" . && tar czf "$work/short.tar.gz" ./*)
tar czf "$work/short-folder.tar.gz" -C "$work/short" .
tracks "$work/solid" 20 "$big"
(cd "$work/solid" && 7z a -bd -ms=on -mx=1 "$work/solid.7z" . >/dev/null)
tracks "$work/many" "$many" 2000
(cd "$work/many" && zip -q -r "$work/many.zip" . && tar czf "$work/many.tar.gz" ./*)
tar czf "$work/many-folder.tar.gz" -C "$work/many" .
tracks "$work/one" 1 8000
(cd "$work/one" && zip -q -r "$work/one.zip" . && tar czf "$work/one.tar.gz" ./*)
# Beyond the kept-entries budget, so that going back cannot be served from kept copies.
tracks "$work/huge" "$huge_tracks" "$huge_size"
tar cf - -C "$work/huge" . | gzip -1 >"$work/huge.tar.gz"
rm -rf "$work/huge"

echo "== playing whole archives: kestrune-play --null vs bsdtar -xf into an empty folder (median of $runs, by turns)"
# On the ordinary temporary folder: without a runtime folder the work folder is on the disk base.
for archive in short.zip short.tar.gz short-folder.tar.gz; do
    goal=1.5
    [ "$archive" = short-folder.tar.gz ] && goal=2.0
    eval "ours_null() { env -u XDG_RUNTIME_DIR \"$play\" --null \"$work/$archive\"; }"
    eval "theirs_null() { extract_with_bsdtar \"$work/$archive\"; }"
    label="--null of $short short WAVs, $archive"
    [ "$archive" = short-folder.tar.gz ] && label="--null of $short short WAVs, GNU tar.gz in folder order, sorted"
    compare "$label" "$goal" ours_null theirs_null
done
ours_solid() { env -u XDG_RUNTIME_DIR "$play" --null "$work/solid.7z"; }
theirs_solid() { extract_with_bsdtar "$work/solid.7z"; }
compare "--null of a solid 7z of 20 WAVs of $((big >> 20)) MiB" 1.1 ours_solid theirs_solid

# The same plays with the work folder on the user's tmpfs: a private folder on tmpfs stands for the
# runtime folder, which the work folder prefers without TMPDIR; against the same bsdtar on the ordinary
# temporary folder.
shm=$(mktemp -d /dev/shm/kestrune-bench-XXXXXX 2>/dev/null || true)
if [ -n "$shm" ]; then
    for archive in short.zip short.tar.gz short-folder.tar.gz; do
        goal=1.5
        [ "$archive" = short-folder.tar.gz ] && goal=2.0
        eval "ours_shm() { env -u TMPDIR XDG_RUNTIME_DIR=\"$shm\" \"$play\" --null \"$work/$archive\"; }"
        eval "theirs_disk() { extract_with_bsdtar \"$work/$archive\"; }"
        compare "  the same, work folder on tmpfs: $archive" "$goal" ours_shm theirs_disk
    done
fi

echo "== listing: kestrune-play --list vs bsdtar -tf"
listing() {
    for archive in many.zip many.tar.gz; do
        eval "ours_list() { \"$play\" --list \"$work/$archive\"; }"
        eval "theirs_list() { bsdtar -tf \"$work/$archive\"; }"
        compare "--list of $archive ($many entries)$1" 1.0 ours_list theirs_list
    done
}
listing ""
for archive in one.zip one.tar.gz; do
    eval "ours_start() { \"$play\" --list \"$work/$archive\"; }"
    eval "theirs_start() { bsdtar -tf \"$work/$archive\"; }"
    compare "start-up: --list of a one-entry ${archive#one.}" 1.5 ours_start theirs_start
done
# Every core busy with a loop of its own beside the listing.
for _ in $(seq "$(nproc)"); do (while :; do :; done) & busy+=($!); done
listing ", every core busy"
for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
busy=()

# One entry of a big zip after the first request, whole process: kestrune-play lists the archive (the
# first request, which reads the central directory) and then plays from track N to the end; with N the
# last track that is that one entry. Its cost is that run minus a --list run of the same archive, so it
# holds the loading of libzip and libzip's own reading of the directory, which a listing does without.
# unzip -p reads the same central directory and writes that entry.
ours_listed() { "$play" --list "$work/many.zip"; }
ours_last() { "$play" --null --start "$many" "$work/many.zip"; }
by_turns ours_last ours_listed
# Below the noise of the two runs the difference may come out negative; it counts as nothing then.
last=$(echo "d = $ours - $theirs; if (d < 0) d = 0; d" | bc -l)
theirs_unzip() { unzip -p "$work/many.zip" "$(printf 'track%05d.wav' $((many - 1)))"; }
by_turns theirs_unzip theirs_unzip
report "the last of $many entries of a zip after the listing (play - list) vs unzip -p" "$last" "$ours" 2.0

echo "== random access on a tar.gz: out of order vs playing it in order"
random_access() { # archive tracks label
    eval "ours_order() { \"$play\" --null \"$work/$1\"; }"
    eval "ours_shuffle() { \"$play\" --null --shuffle \"$work/$1\"; }"
    eval "ours_start_n() { \"$play\" --null --start $(($2 / 2)) \"$work/$1\"; }"
    by_turns ours_shuffle ours_order
    report "--shuffle of $3" "$ours" "$theirs" 1.5
    by_turns ours_start_n ours_order
    report "--start $(($2 / 2)) of $3 (the second half)" "$ours" "$theirs" 1.5
}
random_access short.tar.gz "$short" "$short short WAVs"
huge_label="a $(($(stat -c %s "$work/huge.tar.gz") >> 20)) MiB tar.gz"
# Only the full size lies beyond the kept-entries budget (256 MiB); --quick stays within it.
[ "$quick" = "--quick" ] || huge_label="$huge_label, beyond the kept-entries budget"
random_access huge.tar.gz "$huge_tracks" "$huge_label"

echo "== decoding: kestrune-play --null of a $((flac_seconds / 60))-minute FLAC vs flac -d and sox"
python3 - "$work/long.wav" "$flac_seconds" <<'PY'
import math, random, struct, sys
path, seconds = sys.argv[1], int(sys.argv[2])
rate, rng = 44100, random.Random(2)
frames = rate * seconds
with open(path, "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + frames * 4) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16))
    f.write(b"data" + struct.pack("<I", frames * 4))
    # A tone with noise: music-like in what FLAC makes of it, neither silence nor pure noise.
    block = bytearray()
    for n in range(rate):
        v = int(8000 * math.sin(2 * math.pi * 440 * n / rate) + rng.randint(-2000, 2000))
        block += struct.pack("<hh", v, v)
    for _ in range(seconds):
        f.write(block)
PY
flac -s -f -o "$work/long.flac" "$work/long.wav"
rm -f "$work/long.wav"
ours_decode() { "$play" --null "$work/long.flac"; }
theirs_flac() { flac -s -d -c "$work/long.flac" >/dev/null; }
theirs_sox() { sox "$work/long.flac" -t raw /dev/null; }
compare "--null of a $((flac_seconds / 60))-minute FLAC vs flac -d" 1.0 ours_decode theirs_flac
compare "--null of a $((flac_seconds / 60))-minute FLAC vs sox" 1.0 ours_decode theirs_sox

echo "== memory of --list: peak resident size less a one-entry listing's, per entry"
base_zip=$(peak_kib "$play" --list "$work/one.zip")
base_tgz=$(peak_kib "$play" --list "$work/one.tar.gz")
for count in $memory_counts; do
    for kind in zip tgz; do
        path="$work/empty-$count.$kind"
        empty_entries "$kind" "$path" "$count"
        kib=$(peak_kib "$play" --list "$path")
        bsdtar_kib=$(peak_kib bsdtar -tf "$path")
        base=$base_zip
        [ "$kind" = tgz ] && base=$base_tgz
        per=$(echo "($kib - $base) * 1024 / $count" | bc -l)
        printf '%-70s %8.0f bytes  (peak %s KiB, bsdtar %s KiB)  goal <= 200  %s\n' \
            "--list of $count entries, $kind, per entry" "$per" "$kib" "$bsdtar_kib" "$(verdict "$per" 200)"
        rm -f "$path"
    done
done

echo "== peak memory of kestrune-play --null (KiB), which should not grow with the archive"
for archive in short.zip short.tar.gz short-folder.tar.gz solid.7z many.zip many.tar.gz many-folder.tar.gz; do
    kib=$(peak_kib "$play" --null "$work/$archive")
    printf -v "peak_${archive//[.-]/_}" '%s' "$kib"
    printf '%-22s %8s KiB\n' "$archive" "$kib"
done
# Flat: five times the entries (and a fifth of their size) may cost at most half as much again.
for pair in "short.zip many.zip" "short.tar.gz many.tar.gz" "short-folder.tar.gz many-folder.tar.gz"; do
    read -r few lots <<<"$pair"
    a_var="peak_${few//[.-]/_}" b_var="peak_${lots//[.-]/_}"
    a=${!a_var} b=${!b_var}
    ratio=$(echo "$b / $a" | bc -l)
    printf 'peak memory, %-40s %8s KiB vs %8s KiB  ratio %5.2f  goal <= 1.5  %s\n' \
        "$lots vs $few ($((many / short))x entries)" "$b" "$a" "$ratio" "$(verdict "$ratio" 1.5)"
done
