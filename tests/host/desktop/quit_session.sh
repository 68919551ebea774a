#!/bin/sh
# Starts kestrune-player (under xvfb-run) COUNT times and quits it each time in one way, printing
# one line per run: "exit N" with its status (128 + the signal when a signal ended it). Odd runs
# quit the idle player, even runs quit it while a track is open (started paused on FILE). A run whose
# window never shows (the display was lost to another session on a busy machine) is tried again, a
# few times at most: only quitting is under test here.
#   menu:     File, then its last item (Quit) with the keys, as a user would pick it
#   ctrl-q:   the Quit item's shortcut
#   closebox: the window manager's close request (WM_DELETE_WINDOW), as the title bar's box sends it
#   sigterm:  a polite kill, as a desktop's log-out does
# Usage: quit_session.sh PLAYER FILE menu|ctrl-q|closebox|sigterm COUNT
# The window titles hold non-ASCII text, which xwininfo and xdotool read only in a UTF-8 locale.
export LC_ALL=C.UTF-8
player=$1
file=$2
way=$3
count=$4

# Sends WM_DELETE_WINDOW to window $1 (no window manager runs under xvfb-run to send it).
close_box() {
    python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
window = int(sys.argv[1])
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
PY
}

run=0
retries=0
while [ $run -lt "$count" ]; do
    run=$((run + 1))
    if [ $((run % 2)) -eq 1 ]; then
        "$player" --null &
    else
        "$player" --null --paused "$file" &
    fi
    pid=$!
    tries=0
    until xwininfo -root -tree 2>/dev/null | grep -q '"Kestrune Player'; do
        tries=$((tries + 1))
        if [ $tries -gt 200 ] || ! kill -0 $pid 2>/dev/null; then
            kill -KILL $pid 2>/dev/null
            wait $pid
            status=$?
            retries=$((retries + 1))
            if [ $retries -gt 5 ]; then
                echo "quit_session: no window in run $run" >&2
                echo "exit $status"
            else
                echo "quit_session: no window in run $run, trying again" >&2
                run=$((run - 1))
            fi
            continue 2
        fi
        sleep 0.05
    done
    # The playing runs wait for the track to be open, so the quit meets a playing thread.
    if [ $((run % 2)) -eq 0 ]; then
        tries=0
        until xwininfo -root -tree 2>/dev/null | grep -q '"Kestrune Player — ' || [ $tries -gt 200 ]; do
            tries=$((tries + 1))
            sleep 0.05
        done
    fi
    window=$(xdotool search --name "Kestrune Player" | head -n 1)
    case $way in
    menu)
        xdotool mousemove --window "$window" 20 10 click 1
        sleep 0.3
        xdotool key Up Return
        ;;
    ctrl-q) xdotool windowfocus --sync "$window" key ctrl+q ;;
    closebox) close_box "$window" ;;
    sigterm) kill -TERM $pid ;;
    esac
    # A player that does not quit within 20 s fails the run instead of hanging the test.
    tries=0
    while kill -0 $pid 2>/dev/null && [ $tries -lt 400 ]; do
        tries=$((tries + 1))
        sleep 0.05
    done
    kill -KILL $pid 2>/dev/null
    wait $pid
    echo "exit $?"
done
