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

# Best wall time of three runs of a command, in seconds.
best() {
    local best=
    for _ in 1 2 3; do
        local start end t
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || true
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
    done
    echo "$best"
}

# Peak resident memory of a command, in KiB.
peak() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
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
(cd "$work/short" && zip -q -r "$work/short.zip" . && tar czf "$work/short.tar.gz" ./*)
tracks "$work/solid" 20 "$big"
(cd "$work/solid" && 7z a -bd -ms=on -mx=1 "$work/solid.7z" . >/dev/null)
tracks "$work/many" "$many" 2000
(cd "$work/many" && zip -q -r "$work/many.zip" . && tar czf "$work/many.tar.gz" ./*)

echo "== kestrune-play against the reference tools, whole process (best of 3)"
for archive in short.zip short.tar.gz; do
    report "--null of $short short WAVs in $archive vs bsdtar -xf" \
        "$(best "$play" --null "$work/$archive")" "$(best extract_with_bsdtar "$work/$archive")" 3.0
done
report "--null of a solid 7z of 20 WAVs of $((big >> 20)) MiB vs one bsdtar -xf" \
    "$(best "$play" --null "$work/solid.7z")" "$(best extract_with_bsdtar "$work/solid.7z")" 1.5

listing() {
    for archive in many.zip many.tar.gz; do
        report "--list of $archive ($many entries) vs bsdtar -tf$1" \
            "$(best "$play" --list "$work/$archive")" "$(best bsdtar -tf "$work/$archive")" 1.0
    done
}
listing ""
# Every core busy with a loop of its own beside the listing.
for _ in $(seq "$(nproc)"); do (while :; do :; done) & busy+=($!); done
listing ", every core busy"
for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
busy=()

echo "== peak memory of kestrune-play --null (KiB), which should not grow with the archive"
for archive in short.zip short.tar.gz solid.7z many.zip many.tar.gz; do
    printf '%-20s %8s KiB\n' "$archive" "$(peak "$play" --null "$work/$archive")"
done
