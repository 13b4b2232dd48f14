#!/bin/sh
# A WireGuard tunnel brought up by hand, the way the helper program does it, for the comparison
# in bench/vpn_connect (run as root, inside a bed's client namespace).
#   wireguard_connect_bare.sh up NAMESPACE IFACE PEER_PUBLIC_KEY ENDPOINT LOG   (private key on stdin)
#       starts wireguard-go with its verbose log in LOG, configures it with wg (the key through a
#       descriptor), sets the addresses, the link, the routes and rules, waits until LOG says
#       "Received handshake response" (the line the helper hears it by), prints the pid
#   wireguard_connect_bare.sh down NAMESPACE IFACE PID
#       removes the rules and routes and ends wireguard-go (the caller reaps it)
set -eu

mode=$1 ns=$2 iface=$3

in_ns() { ip netns exec "$ns" "$@"; }

handshaken() {
    while IFS= read -r line; do
        case $line in *"Received handshake response"*) return 0 ;; esac
    done <"$1"
    return 1
}

case "$mode" in
up)
    peer=$4 endpoint=$5 log=$6
    IFS= read -r key
    # Not through in_ns: a function in the background runs in a forked shell, and $! would be that
    # shell, which "down" would end while wireguard-go runs on. exec makes the subshell wireguard-go
    # itself (ip netns exec execs in place too), so $! is its pid.
    (export LOG_LEVEL=verbose && exec ip netns exec "$ns" wireguard-go -f "$iface") </dev/null >"$log" 2>&1 &
    pid=$!
    # The socket file exists a moment before wireguard-go listens on it: wait for an answer.
    until [ -S "/var/run/wireguard/$iface.sock" ] && in_ns wg show "$iface" listen-port >/dev/null 2>&1; do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" || true
            echo "wireguard-go ended before it listened" >&2
            exit 1
        fi
        sleep 0.01
    done
    in_ns wg set "$iface" private-key /dev/fd/3 fwmark 51820 peer "$peer" endpoint "$endpoint" \
        persistent-keepalive 25 allowed-ips 0.0.0.0/0,::/0 3<<KEY
$key
KEY
    ip -n "$ns" address add 10.201.0.2/32 dev "$iface"
    ip -n "$ns" address add fd00:201::2/128 dev "$iface"
    ip -n "$ns" link set dev "$iface" mtu 1420 up
    priority=21820
    for family in -4 -6; do
        if [ "$family" = -4 ]; then default=0.0.0.0/0; else default=::/0; fi
        ip -n "$ns" "$family" route add "$default" dev "$iface" table 51820
        ip -n "$ns" "$family" rule add priority "$priority" table main suppress_prefixlength 0
        ip -n "$ns" "$family" rule add priority $((priority + 1)) not fwmark 51820 table 51820
        priority=$((priority + 2))
    done
    in_ns sysctl -q net.ipv4.conf.all.src_valid_mark=1
    # Shell built-ins only between the pauses: a program start costs several milliseconds.
    until handshaken "$log"; do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" || true
            echo "wireguard-go ended before the first handshake" >&2
            exit 1
        fi
        sleep 0.01
    done
    echo "$pid"
    ;;
down)
    pid=$4
    for family in -4 -6; do
        for priority in 21820 21821 21822 21823; do
            ip -n "$ns" "$family" rule del priority "$priority" 2>/dev/null || true
        done
        ip -n "$ns" "$family" route flush table 51820 2>/dev/null || true
    done
    kill -TERM "$pid"
    ;;
esac
