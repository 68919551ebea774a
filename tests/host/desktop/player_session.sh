#!/bin/sh
# Runs kestrune-player on an X display (under xvfb-run) through the null sink, saves a screenshot
# to SHOT, prints the display's window tree, then asks the player to close (SIGTERM, as a desktop's
# log-out does) and exits with the player's status. The player's own output goes to ours.
#   play: plays FILE; the screenshot is taken once the album has had time to go through.
#   next: starts paused at the first track, clicks the window's Next button at NEXT_X,NEXT_Y (from
#         the window's corner) once that track is shown, then lets the rest play.
# Usage: player_session.sh PLAYER FILE SHOT play|next [NEXT_X NEXT_Y]
# The window titles hold non-ASCII text, which xwininfo and xdotool read only in a UTF-8 locale.
export LC_ALL=C.UTF-8
player=$1
file=$2
shot=$3
mode=$4

# Waits until a window's title contains $1.
wait_for_title() {
    tries=0
    until xwininfo -root -tree 2>/dev/null | grep -q "\"Kestrune Player — $1"; do
        tries=$((tries + 1))
        if [ $tries -gt 200 ] || ! kill -0 $pid 2>/dev/null; then
            echo "player_session: no title with '$1'" >&2
            kill $pid 2>/dev/null
            exit 1
        fi
        sleep 0.05
    done
}

if [ "$mode" = next ]; then
    "$player" --null --paused "$file" &
    pid=$!
    wait_for_title ""
    window=$(xdotool search --name "Kestrune Player — " | head -n 1)
    xdotool mousemove --window "$window" "$5" "$6" click 1
else
    "$player" --null --play "$file" &
    pid=$!
    wait_for_title ""
fi
# The null sink takes moments per track; give the rest of the album time to go through.
sleep 1
/usr/bin/python3 -c "import sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])" "$DISPLAY" "$shot"
xwininfo -root -tree
kill -TERM $pid
wait $pid
