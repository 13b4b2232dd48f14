#!/bin/sh
# OpenVPN brought up by hand on the same client configuration the back-end hands the helper, for
# the comparison in bench/vpn_connect and bench/client_connect (run as root).
#   openvpn_connect_bare.sh up NAMESPACE CONFIG LOG   (user name and password on stdin, a line each)
#       runs `openvpn --config CONFIG` inside the namespace and reads its output through a pipe
#       as it comes (copying it into LOG); the credentials reach it through a pipe
#       (--auth-user-pass /dev/fd/3, a here-document, which dash feeds through a pipe), never a
#       file or a command line; once it says "Initialization Sequence Completed", prints the pids
#       of openvpn and of the reader that keeps its output flowing into LOG, both left to the
#       caller to reap
#   openvpn_connect_bare.sh down PID
#       ends openvpn (the reader ends with it)
set -eu

mode=$1

case "$mode" in
up)
    ns=$2 config=$3 log=$4
    IFS= read -r user
    IFS= read -r password
    : >"$log"
    # Beside the log, and kept for the next round: a program start costs several milliseconds.
    pipe=$log.pipe
    [ -p "$pipe" ] || mkfifo -m 0600 "$pipe"
    ip netns exec "$ns" openvpn --config "$config" --auth-user-pass /dev/fd/3 </dev/null >"$pipe" 2>&1 3<<CREDENTIALS &
$user
$password
CREDENTIALS
    pid=$!
    user='' password=''
    exec 4<"$pipe"
    completed=false
    while IFS= read -r line <&4; do
        printf '%s\n' "$line" >>"$log"
        case $line in *"Initialization Sequence Completed"*) completed=true && break ;; esac
    done
    if ! $completed; then
        wait "$pid" || true
        cat "$log" >&2
        exit 1
    fi
    # openvpn would end on a write into a pipe nobody reads.
    cat <&4 >>"$log" 2>/dev/null &
    echo "$pid $!"
    ;;
down)
    kill -TERM "$2"
    ;;
esac
