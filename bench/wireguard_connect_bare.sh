#!/bin/sh
# A WireGuard tunnel brought up by hand, the way the helper program does it, for the comparison
# in bench/vpn_connect, bench/client_connect and bench/tunnel_throughput (run as root).
#   ip netns exec NAMESPACE wireguard_connect_bare.sh IFACE PEER_PUBLIC_KEY ENDPOINT LOG
#       (the private key on the first line of stdin, then one command a line)
# It runs inside the client's namespace from its start, as the helper program does: the benchmark
# starts it once, so no round pays for entering the namespace or for starting this shell.
#   up     starts wireguard-go and reads its verbose output through a pipe as it comes,
#          configures it with wg (the key through a descriptor) once it says "UAPI listener
#          started", sets the addresses, the link, the routes and the IPv4 rules in one
#          `ip -batch` and the IPv6 rules in another, and src_valid_mark; answers "up" once
#          wireguard-go says "Received handshake response" (the line the helper hears it by)
#   down   removes the rules and routes, ends wireguard-go and waits for it and for the reader
#          that kept its output flowing into LOG; answers "down"
# At the end of its input, or on a failure, it takes a tunnel that is up down and ends
# (bench/bare_requests.sh serves the requests).
set -eu

iface=$1 peer=$2 endpoint=$3 log=$4
IFS= read -r key
# Beside the log, and kept for every round: a program start costs several milliseconds.
pipe=$log.pipe
[ -p "$pipe" ] || mkfifo -m 0600 "$pipe"

# Reads wireguard-go's output (descriptor 4) until a line holds $1; false when the output ends.
hear() {
    while IFS= read -r line <&4; do
        printf '%s\n' "$line" >>"$log"
        case $line in *"$1"*) return 0 ;; esac
    done
    return 1
}

up() {
    : >"$log"
    LOG_LEVEL=verbose wireguard-go -f "$iface" </dev/null >"$pipe" 2>&1 &
    pid=$!
    exec 4<"$pipe"
    hear "UAPI listener started" || { echo "wireguard-go ended before it listened" >&2 && exit 1; }
    wg set "$iface" private-key /dev/fd/3 fwmark 51820 peer "$peer" endpoint "$endpoint" \
        persistent-keepalive 25 allowed-ips 0.0.0.0/0,::/0 3<<KEY
$key
KEY
    # Two ip starts for all of it: a batch takes no family per line, and a rule without -6 is
    # IPv4's (addresses and routes take theirs from the address).
    ip -batch - <<STEPS
address add 10.201.0.2/32 dev $iface
address add fd00:201::2/128 dev $iface
link set dev $iface mtu 1420 up
route add 0.0.0.0/0 dev $iface table 51820
route add ::/0 dev $iface table 51820
rule add priority 21820 table main suppress_prefixlength 0
rule add priority 21821 not fwmark 51820 table 51820
STEPS
    ip -6 -batch - <<STEPS
rule add priority 21822 table main suppress_prefixlength 0
rule add priority 21823 not fwmark 51820 table 51820
STEPS
    echo 1 >/proc/sys/net/ipv4/conf/all/src_valid_mark
    hear "Received handshake response" || { echo "wireguard-go ended before the first handshake" >&2 && exit 1; }
}

down() {
    for family in -4 -6; do
        ip "$family" -force -batch - 2>/dev/null <<STEPS || true
rule del priority 21820
rule del priority 21821
rule del priority 21822
rule del priority 21823
route flush table 51820
STEPS
    done
    endDaemon
    ip link del dev "$iface" 2>/dev/null || true
    rm -f "/var/run/wireguard/$iface.sock"
}

. "${0%/*}/bare_requests.sh"
