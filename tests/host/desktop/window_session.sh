#!/bin/sh
# Runs STEPS (shell commands) against kestrune-player on an X display (under xvfb-run), with the
# helpers below, then prints the player's output and error output and its exit status last:
# "exit N". Every wait is for a condition, with a limit, never a fixed time.
#   start ARGS...     starts the player (through the null sink) and waits for its window
#   wait_title TEXT   waits until the window's title holds TEXT
#   wait_out TEXT     waits until the player's output holds TEXT (a fixed string)
#   wait_out_count TEXT N  waits until the player's output holds TEXT on N lines
#   wait_file PATH    waits until the file is there
#   menu X ITEM       opens the menu whose title is X pixels from the window's left and picks its
#                     item ITEM (from 1) with the keys
#   wait_row_count N  waits until the list shows at least N rows
#   wait_dialog       waits for a window besides the player's (a file dialog) and gives it the keys
#   press KEYS...     sends keys to the window (xdotool's names: ctrl+s, Delete, End, Return)
#   typein TEXT       types text (into a file dialog, say)
#   click ROW         clicks the list's row ROW (from 1, as shown from the top of the list)
#   dclick ROW        double-clicks it
#   drag X1 X2 Y      drags with the mouse from (X1, Y) to (X2, Y), window coordinates
#   wait_changed X Y W H  waits until that part of the window differs from what it showed when
#                     mark X Y W H looked at it
#   resize W H        gives the window that size and waits until it has it
#   shot FILE         saves a screenshot of the display
#   frame             prints the window's size and place: "frame WxH+X+Y"
#   finish            asks the player to close (SIGTERM, as a log-out does) and waits for it
# Usage: window_session.sh PLAYER WORK STEPS, WORK a folder for the player's output.
# The window titles hold non-ASCII text, which xwininfo and xdotool read only in a UTF-8 locale.
export LC_ALL=C.UTF-8
player=$1
work=$2
steps=$3
title="Kestrune Player"
pid=
window=

fail() {
    echo "window_session: $*" >&2
    [ -n "$pid" ] && kill -KILL $pid 2>/dev/null
    report
    exit 1
}

report() {
    status=
    [ -n "$pid" ] && { wait $pid; status=$?; }
    cat "$work/out"
    cat "$work/err" >&2
    [ -n "$status" ] && echo "exit $status"
}

# Runs "$@" until it succeeds, 20 s at most (400 looks).
until_true() {
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ $tries -gt 400 ] && return 1
        kill -0 $pid 2>/dev/null || return 1
        sleep 0.05
    done
}

has_title() { xwininfo -root -tree 2>/dev/null | grep -q "\"$title$1"; }

start() {
    "$player" --null "$@" >"$work/out" 2>"$work/err" &
    pid=$!
    until_true has_title || fail "no window"
    window=$(xdotool search --name "^$title" | head -n 1)
}

wait_title() { until_true has_title " — $1" || fail "no title with '$1'"; }

has_out() { grep -qF -- "$1" "$work/out"; }
wait_out() { until_true has_out "$1" || fail "no '$1' in the output"; }
has_lines() { [ "$(grep -cF -- "$1" "$work/out")" -ge "$2" ]; }
wait_out_count() { until_true has_lines "$1" "$2" || fail "fewer than $2 lines with '$1' in the output"; }
has_file() { [ -f "$1" ]; }
wait_file() { until_true has_file "$1" || fail "no file $1"; }

# The list's rows as shown: the centre of each band of ink (dark text, or the selection behind light
# text) left in the list, below its header.
rows() {
    /usr/bin/python3 - "$DISPLAY" "$window" <<'PY'
import subprocess, sys
from PIL import ImageGrab
geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", sys.argv[2]], capture_output=True,
                          text=True).stdout
values = dict(line.split("=") for line in geometry.split())
left, top, height = int(values["X"]), int(values["Y"]), int(values["HEIGHT"])
image = ImageGrab.grab(xdisplay=sys.argv[1]).convert("L")
bands, inside = [], False
for y in range(top + 130, top + height - 30):
    dark = any(image.getpixel((x, y)) < 200 for x in range(left + 12, left + 60))
    if dark and not inside:
        bands.append([y, y])
    if dark:
        bands[-1][1] = y
    inside = dark
# The first band is the column header; a line a pixel or two high is a border, no row.
print(" ".join(str((a + b) // 2 - top) for a, b in bands[1:] if b - a > 2))
PY
}

row_y() { rows | tr ' ' '\n' | sed -n "${1}p"; }

enough_rows() { [ "$(rows | wc -w)" -ge "$1" ]; }
wait_row_count() { until_true enough_rows "$1" || fail "fewer than $1 rows"; }

other_window() {
    dialog=$(xdotool search --onlyvisible --pid $pid --name "." 2>/dev/null | grep -vx "$window" | head -n 1)
    [ -n "$dialog" ]
}
wait_dialog() {
    until_true other_window || fail "no dialog"
    xdotool windowfocus --sync "$dialog"
}

press() { xdotool windowfocus --sync "$window" key --clearmodifiers "$@"; }
typein() { xdotool type --delay 20 "$1"; }

click() {
    y=$(row_y "$1")
    [ -n "$y" ] || fail "no row $1"
    xdotool mousemove --window "$window" 30 "$y" click 1
}

dclick() {
    y=$(row_y "$1")
    [ -n "$y" ] || fail "no row $1"
    xdotool mousemove --window "$window" 30 "$y" click --repeat 2 --delay 80 1
}

menu() {
    xdotool mousemove --window "$window" "$1" 10 click 1
    other_window || until_true other_window || fail "no menu at $1"
    # A menu opened by a click has no item active yet; the first Down makes the first one active.
    xdotool key --repeat "$2" Down
    xdotool key Return
}

drag() {
    xdotool mousemove --window "$window" "$1" "$3" mousedown 1
    xdotool mousemove --window "$window" "$2" "$3"
    xdotool mousemove --window "$window" "$2" "$3" mouseup 1
}

has_size() { xwininfo -id "$window" | grep -q "Width: $1\$" && xwininfo -id "$window" | grep -q "Height: $2\$"; }
resize() {
    xdotool windowsize "$window" "$1" "$2"
    until_true has_size "$1" "$2" || fail "the window did not take ${1}x$2"
}

# A digest of part of the window as shown.
region() {
    /usr/bin/python3 - "$DISPLAY" "$window" "$@" <<'PY'
import hashlib, subprocess, sys
from PIL import ImageGrab
geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", sys.argv[2]], capture_output=True,
                          text=True).stdout
values = dict(line.split("=") for line in geometry.split())
x, y, w, h = (int(v) for v in sys.argv[3:7])
left, top = int(values["X"]) + x, int(values["Y"]) + y
print(hashlib.sha1(ImageGrab.grab(xdisplay=sys.argv[1]).crop((left, top, left + w, top + h)).tobytes()).hexdigest())
PY
}
mark() { marked=$(region "$@"); }
differs() { [ "$(region "$@")" != "$marked" ]; }
wait_changed() { until_true differs "$@" || fail "nothing changed at $*"; }

shot() {
    /usr/bin/python3 -c "import sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])" \
        "$DISPLAY" "$1"
}

frame() {
    xdotool getwindowgeometry --shell "$window" |
        awk -F= '{v[$1]=$2} END {print "frame " v["WIDTH"] "x" v["HEIGHT"] "+" v["X"] "+" v["Y"]}'
}

finish() { kill -TERM $pid; }

eval "$steps"
report
