#!/bin/sh
# Runs kestrune-player on an X display (under xvfb-run) through the null sink, saves a screenshot
# to SHOT, prints the display's window tree, then asks the player to close (SIGTERM, as a desktop's
# log-out does) and exits with the player's status. The player's own output goes to ours.
#   play: plays FILE; the screenshot is taken once the album has had time to go through.
#   next: starts paused at the first track, clicks the window's Next button at NEXT_X,NEXT_Y (from
#         the window's corner) once that track is shown, then lets the rest play.
#   mpris: starts FILE paused at the first track, prints the media player service's Metadata as
#         busctl reads it once the service says Paused, then sends it Next and lets the rest play
#         (run under dbus-run-session).
# An empty FILE starts the player without one (with the playlist it kept).
# Usage: player_session.sh PLAYER FILE SHOT play|next|mpris [NEXT_X NEXT_Y]
# TITLE names the window as its language does (default "Kestrune Player").
# The window titles hold non-ASCII text, which xwininfo and xdotool read only in a UTF-8 locale.
export LC_ALL=C.UTF-8
player=$1
file=$2
shot=$3
mode=$4
title=${TITLE:-Kestrune Player}

. "$(dirname "$0")/session_wait.sh"

# Whether a window's title contains $1.
title_shown() {
    xwininfo -root -tree 2>/dev/null | grep -q "\"$title — $1"
}

# Waits until a window's title contains $1.
wait_for_title() {
    wait_until "no title with '$1'" title_shown "$1"
}

# Whether the media player service says PlaybackStatus $1.
status_is() {
    [ "$(busctl --user get-property org.mpris.MediaPlayer2.kestrune /org/mpris/MediaPlayer2 \
        org.mpris.MediaPlayer2.Player PlaybackStatus 2>/dev/null)" = "s \"$1\"" ]
}

# Waits until the media player service says PlaybackStatus $1.
wait_for_status() {
    wait_until "the service never said $1" status_is "$1"
}

if [ "$mode" = mpris ]; then
    "$player" --null --paused ${file:+"$file"} &
    pid=$!
    wait_for_status Paused
    busctl --user get-property org.mpris.MediaPlayer2.kestrune /org/mpris/MediaPlayer2 \
        org.mpris.MediaPlayer2.Player Metadata
    busctl --user call org.mpris.MediaPlayer2.kestrune /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player Next
elif [ "$mode" = next ]; then
    "$player" --null --paused ${file:+"$file"} &
    pid=$!
    wait_for_title ""
    window=$(xdotool search --name "$title — " | head -n 1)
    xdotool mousemove --window "$window" "$5" "$6" click 1
else
    "$player" --null --play ${file:+"$file"} &
    pid=$!
    wait_for_title ""
fi
# The null sink takes moments per track; give the rest of the album time to go through.
sleep 1
/usr/bin/python3 -c "import sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])" "$DISPLAY" "$shot"
xwininfo -root -tree
kill -TERM $pid
wait $pid
