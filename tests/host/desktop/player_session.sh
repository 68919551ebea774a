#!/bin/sh
# Runs kestrune-player on an X display (under xvfb-run): plays FILE through the null sink, waits
# until a track has played, saves a screenshot to SHOT, prints the display's window tree, then asks
# the player to close (SIGTERM, as a desktop's log-out does) and exits with the player's status.
# Usage: player_session.sh PLAYER FILE SHOT
player=$1
file=$2
shot=$3
"$player" --null --play "$file" &
pid=$!
tries=0
# The title names the track once one plays.
until xwininfo -root -tree 2>/dev/null | grep -q '"Kestrune Player — '; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 $pid 2>/dev/null; then
        echo "player_session: no track started" >&2
        kill $pid 2>/dev/null
        exit 1
    fi
    sleep 0.05
done
# The null sink takes moments per track; give the rest of the album time to go through.
sleep 1
/usr/bin/python3 -c "import sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])" "$DISPLAY" "$shot"
xwininfo -root -tree
kill -TERM $pid
wait $pid
