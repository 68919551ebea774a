# Sourced by the session scripts: the one way they wait for what they need to see.
# wait_until MESSAGE COMMAND...: runs COMMAND every 50 ms until it succeeds; after 10 s, or once the
# player ($pid) has ended, prints MESSAGE, stops the player and ends the script with status 1.
wait_until() {
    message=$1
    shift
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        if [ $tries -gt 200 ] || ! kill -0 $pid 2>/dev/null; then
            echo "$(basename "$0" .sh): $message" >&2
            kill $pid 2>/dev/null
            exit 1
        fi
        sleep 0.05
    done
}
