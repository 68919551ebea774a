#!/bin/sh
# Runs kestrune-player on an X display (under xvfb-run) through the null sink on FILE, answers its
# password dialogs as a user would, saves a screenshot to SHOT, prints the display's window tree,
# then asks the player to close (SIGTERM) and exits with the player's status.
#   answer PASSWORD...: types each password in turn into the dialog that asks, then Enter; each
#          dialog's title is printed as "dialog: TITLE" when it shows.
#   cancel X Y: clicks the first dialog at X,Y (its Cancel button) from the dialog's corner.
#   look: lets FILE play.
# The screenshot and the tree are taken once the rest has had time to go through, so a dialog asked
# again would show in the tree.
# Usage: dialog_session.sh PLAYER FILE SHOT answer|cancel|look [ARGUMENTS...]
export LC_ALL=C.UTF-8
player=$1
file=$2
shot=$3
mode=$4
shift 4

. "$(dirname "$0")/session_wait.sh"

# Whether a top-level window's title begins with $1 (or, with -v as $2, none does).
title_seen() {
    xwininfo -root -tree 2>/dev/null | grep $2 -q "\"$1"
}

# Waits until a top-level window's title begins with $1 (present) or none does (absent, with -v).
wait_for() {
    wait_until "no change to '$1'" title_seen "$1" $2
}

# The dialog's window once it shows, its title printed.
dialog() {
    wait_for "Password for"
    window=$(xdotool search --name "^Password for" | head -n 1)
    echo "dialog: $(xdotool getwindowname "$window")"
}

"$player" --null --play "$file" &
pid=$!
case $mode in
answer)
    for password in "$@"; do
        dialog
        xdotool windowfocus --sync "$window"
        xdotool type --delay 10 "$password"
        xdotool key Return
        wait_for "Password for" -v
    done
    ;;
cancel)
    dialog
    xdotool mousemove --window "$window" "$1" "$2" click 1
    wait_for "Password for" -v
    ;;
esac
# A track that plays names itself in the title; an archive given up on plays none.
[ "$mode" = cancel ] || wait_for "Kestrune Player — "
sleep 1.5
/usr/bin/python3 -c "import sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])" "$DISPLAY" "$shot"
xwininfo -root -tree
kill -TERM $pid
wait $pid
