#!/bin/sh
# OpenVPN brought up by hand on the same client configuration the back-end hands the helper, for
# the comparison in bench/vpn_connect (run as root).
#   openvpn_connect_bare.sh up NAMESPACE CONFIG LOG   (user name and password on stdin, a line each)
#       runs `openvpn --config CONFIG` inside the namespace, its output in LOG; the credentials
#       reach it through a pipe (--auth-user-pass /dev/fd/3, a here-document, which dash feeds
#       through a pipe), never a file or a command line; waits until LOG says "Initialization
#       Sequence Completed" and prints the pid
#   openvpn_connect_bare.sh down PID
#       ends openvpn (the caller reaps it)
set -eu

mode=$1

completed() {
    while IFS= read -r line; do
        case $line in *"Initialization Sequence Completed"*) return 0 ;; esac
    done <"$1"
    return 1
}

case "$mode" in
up)
    ns=$2 config=$3 log=$4
    IFS= read -r user
    IFS= read -r password
    ip netns exec "$ns" openvpn --config "$config" --auth-user-pass /dev/fd/3 </dev/null >"$log" 2>&1 3<<CREDENTIALS &
$user
$password
CREDENTIALS
    pid=$!
    user='' password=''
    # Shell built-ins only between the pauses: a program start costs several milliseconds.
    until completed "$log"; do
        # The shell reaps a child that ended while it waited for `sleep`, keeping its status.
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" || true
            cat "$log" >&2
            exit 1
        fi
        sleep 0.01
    done
    echo "$pid"
    ;;
down)
    kill -TERM "$2"
    ;;
esac
