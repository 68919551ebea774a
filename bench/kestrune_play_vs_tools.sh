#!/usr/bin/env bash
# Whole process: kestrune-play against the tools users know, on the same archives in the same run,
# each ratio printed with its goal and met or MISSED. Also the peak memory of each play, which should
# stay flat as the entry count and entry size grow.
#
# Usage: bench/kestrune_play_vs_tools.sh BUILD_DIR [--quick]
# Needs kestrune-play in BUILD_DIR/bin, and bsdtar, unzip, zip, tar, 7z and python3 on PATH.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [--quick]}
quick=${2:-}
play="$build/bin/kestrune-play"
[ -x "$play" ] || { echo "$0: no $play" >&2; exit 1; }
for tool in bsdtar unzip zip tar 7z python3; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done

short=2000 many=10000 big=$((3 << 20))
if [ "$quick" = "--quick" ]; then short=300 many=2000 big=$((1 << 20)); fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench-XXXXXX")
busy=()
cleanup() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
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

# Best wall time of three runs of a command, in seconds, into the variable VAR. A run that fails
# stops the benchmark: a failing run is fast, and its figure would look like a goal met.
best() { # VAR command...
    local var=$1 best= start end t
    shift
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        if ! "$@" >/dev/null 2>"$work/stderr"; then
            echo "$0: failed (status $?): $*" >&2
            cat "$work/stderr" >&2
            exit 1
        fi
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
    done
    printf -v "$var" '%s' "$best"
}

# Peak resident memory of a command, in KiB, into the variable VAR; a failing run stops the benchmark.
peak() { # VAR command...
    local var=$1
    shift
    if ! /usr/bin/time -o "$work/peak" -f %M "$@" >/dev/null 2>"$work/stderr"; then
        echo "$0: failed: $*" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    printf -v "$var" '%s' "$(tail -1 "$work/peak")"
}

report() { # what ours theirs goal
    local ratio
    ratio=$(echo "$2 / $3" | bc -l)
    local verdict=MISSED
    if (( $(echo "$ratio <= $4" | bc -l) )); then verdict=met; fi
    printf '%-66s %7.3f s vs %7.3f s  ratio %5.2f  goal <= %.1f  %s\n' "$1" "$2" "$3" "$ratio" "$4" "$verdict"
}

extract_with_bsdtar() { rm -rf "$work/x" && mkdir "$work/x" && bsdtar -xf "$1" -C "$work/x"; }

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

echo "== kestrune-play against the reference tools, whole process (best of 3)"
for archive in short.zip short.tar.gz short-folder.tar.gz; do
    best ours "$play" --null "$work/$archive"
    best theirs extract_with_bsdtar "$work/$archive"
    report "--null of $short short WAVs in $archive vs bsdtar -xf" "$ours" "$theirs" 3.0
done
best ours "$play" --null "$work/solid.7z"
best theirs extract_with_bsdtar "$work/solid.7z"
report "--null of a solid 7z of 20 WAVs of $((big >> 20)) MiB vs one bsdtar -xf" "$ours" "$theirs" 1.5

# One entry of a big zip after the first request, whole process: kestrune-play lists the archive (the
# first request, which opens the central directory) and then plays from track N to the end; with N the
# last track that is that one entry. Its cost is that run minus a --list run of the same archive.
# unzip -p reads the same central directory and writes that entry.
best listed "$play" --list "$work/many.zip"
best played "$play" --null --start "$many" "$work/many.zip"
# Below the noise of the two runs the difference may come out negative; it counts as nothing then.
ours=$(echo "d = $played - $listed; if (d < 0) d = 0; d" | bc -l)
best theirs unzip -p "$work/many.zip" "$(printf 'track%05d.wav' $((many - 1)))"
report "the last of $many entries of a zip after the listing (play - list) vs unzip -p" "$ours" "$theirs" 2.0

listing() {
    for archive in many.zip many.tar.gz; do
        best ours "$play" --list "$work/$archive"
        best theirs bsdtar -tf "$work/$archive"
        report "--list of $archive ($many entries) vs bsdtar -tf$1" "$ours" "$theirs" 1.0
    done
}
listing ""
# Every core busy with a loop of its own beside the listing.
for _ in $(seq "$(nproc)"); do (while :; do :; done) & busy+=($!); done
listing ", every core busy"
for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
busy=()

echo "== peak memory of kestrune-play --null (KiB), which should not grow with the archive"
for archive in short.zip short.tar.gz short-folder.tar.gz solid.7z many.zip many.tar.gz many-folder.tar.gz; do
    peak kib "$play" --null "$work/$archive"
    printf -v "peak_${archive//[.-]/_}" '%s' "$kib"
    printf '%-22s %8s KiB\n' "$archive" "$kib"
done
# Flat: five times the entries (and a fifth of their size) may cost at most half as much again.
for pair in "short.zip many.zip" "short.tar.gz many.tar.gz" "short-folder.tar.gz many-folder.tar.gz"; do
    read -r few lots <<<"$pair"
    a_var="peak_${few//[.-]/_}" b_var="peak_${lots//[.-]/_}"
    a=${!a_var} b=${!b_var}
    ratio=$(echo "$b / $a" | bc -l)
    verdict=MISSED
    if (( $(echo "$ratio <= 1.5" | bc -l) )); then verdict=met; fi
    printf 'peak memory, %-40s %8s KiB vs %8s KiB  ratio %5.2f  goal <= 1.5  %s\n' \
        "$lots vs $few ($((many / short))x entries)" "$b" "$a" "$ratio" "$verdict"
done
