#!/bin/sh
# A WireGuard tunnel brought up by hand, the way the helper program does it, for the comparison
# in bench/vpn_connect and bench/client_connect (run as root).
#   wireguard_connect_bare.sh up NAMESPACE IFACE PEER_PUBLIC_KEY ENDPOINT LOG   (private key on stdin)
#       inside the namespace (one `ip netns exec` for the whole bring-up, as the helper runs
#       there): starts wireguard-go and reads its verbose output through a pipe as it comes,
#       configures it with wg (the key through a descriptor) once it says "UAPI listener started",
#       sets the addresses, the link, one `ip -batch` of routes and rules per family and
#       src_valid_mark, waits for "Received handshake response" (the line the helper hears it
#       by); prints the pids of wireguard-go and of the reader that keeps its output flowing
#       into LOG, both left to the caller to reap
#   wireguard_connect_bare.sh down NAMESPACE IFACE PID
#       removes the rules and routes and ends wireguard-go (the reader ends with it)
set -eu

mode=$1 ns=$2 iface=$3

# Reads wireguard-go's output (descriptor 4) until a line holds $1; false when the output ends.
hear() {
    while IFS= read -r line <&4; do
        printf '%s\n' "$line" >>"$log"
        case $line in *"$1"*) return 0 ;; esac
    done
    return 1
}

case "$mode" in
up)
    # Once into the namespace: the script goes on there in place of this shell.
    exec ip netns exec "$ns" /bin/sh "$0" inside "$ns" "$iface" "$4" "$5" "$6"
    ;;
inside)
    peer=$4 endpoint=$5 log=$6
    IFS= read -r key
    : >"$log"
    # Beside the log, and kept for the next round: a program start costs several milliseconds.
    pipe=$log.pipe
    [ -p "$pipe" ] || mkfifo -m 0600 "$pipe"
    LOG_LEVEL=verbose wireguard-go -f "$iface" </dev/null >"$pipe" 2>&1 &
    pid=$!
    exec 4<"$pipe"
    if ! hear "UAPI listener started"; then
        wait "$pid" || true
        echo "wireguard-go ended before it listened" >&2
        exit 1
    fi
    wg set "$iface" private-key /dev/fd/3 fwmark 51820 peer "$peer" endpoint "$endpoint" \
        persistent-keepalive 25 allowed-ips 0.0.0.0/0,::/0 3<<KEY
$key
KEY
    ip address add 10.201.0.2/32 dev "$iface"
    ip address add fd00:201::2/128 dev "$iface"
    ip link set dev "$iface" mtu 1420 up
    ip -4 -batch - <<ROUTES
route add 0.0.0.0/0 dev $iface table 51820
rule add priority 21820 table main suppress_prefixlength 0
rule add priority 21821 not fwmark 51820 table 51820
ROUTES
    ip -6 -batch - <<ROUTES
route add ::/0 dev $iface table 51820
rule add priority 21822 table main suppress_prefixlength 0
rule add priority 21823 not fwmark 51820 table 51820
ROUTES
    echo 1 >/proc/sys/net/ipv4/conf/all/src_valid_mark
    if ! hear "Received handshake response"; then
        wait "$pid" || true
        echo "wireguard-go ended before the first handshake" >&2
        exit 1
    fi
    # wireguard-go would end on a write into a pipe nobody reads.
    cat <&4 >>"$log" 2>/dev/null &
    echo "$pid $!"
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
