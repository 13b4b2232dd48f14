#!/bin/sh
# OpenVPN brought up by hand on the same client configuration the back-end hands the helper, with
# what the helper program adds to it and does beside it, for the comparison in bench/vpn_connect
# and bench/client_connect (run as root).
#   ip netns exec NAMESPACE openvpn_connect_bare.sh CONFIG RESOLVER LOG
#       (the user name and the password on the first two lines of stdin, then one command a line;
#       RESOLVER is the namespace's resolver file, which `ip netns exec` shows the helper program
#       as /etc/resolv.conf)
# It runs inside the client's namespace from its start, as the helper program does: the benchmark
# starts it once, so no round pays for entering the namespace or for starting this shell.
#   up     runs `openvpn --config CONFIG` with the lines the helper appends to every
#          configuration (redirect-gateway def1 ipv6, block-ipv6) and reads its output through a
#          pipe as it comes (copying it into LOG); the credentials reach it through a pipe
#          (--auth-user-pass /dev/fd/3, a here-document, which dash feeds through a pipe), never a
#          file or a command line. When the server's options come, it sets the DNS servers they
#          push in RESOLVER, as the helper does, keeping the file as it was; answers "up"
#          once openvpn says "Initialization Sequence Completed"
#   down   ends openvpn, waits for it and for the reader that kept its output flowing into LOG,
#          and puts the resolver file back; answers "down"
# At the end of its input, or on a failure, it takes a tunnel that is up down and ends
# (bench/bare_requests.sh serves the requests).
set -eu

config=$1 resolver=$2 log=$3
IFS= read -r user
IFS= read -r password
# Beside the log, and kept for every round: a program start costs several milliseconds.
pipe=$log.pipe
[ -p "$pipe" ] || mkfifo -m 0600 "$pipe"
saved=$log.resolv.conf

# Copies a file with the shell's own commands (a line each), without starting a program.
copy() {
    while IFS= read -r kept || [ -n "$kept" ]; do
        printf '%s\n' "$kept"
    done <"$1" >"$2"
}

# The servers of the pushed "dhcp-option DNS" options in $1 (openvpn's line with the server's
# options) in place of the resolver file's, as the helper writes them: "nameserver <address>".
setResolver() {
    options=${1#*PUSH_REPLY,}
    options=${options%\'*}
    servers=''
    set -f
    oldIFS=$IFS IFS=,
    for option in $options; do
        case $option in "dhcp-option DNS "*) servers="${servers}nameserver ${option#dhcp-option DNS }
" ;;
        esac
    done
    IFS=$oldIFS
    set +f
    [ -n "$servers" ] || return 0
    [ -f "$saved" ] || copy "$resolver" "$saved"
    printf '%s' "$servers" >"$resolver"
}

up() {
    : >"$log"
    openvpn --config "$config" --redirect-gateway def1 ipv6 --block-ipv6 --auth-user-pass /dev/fd/3 \
        </dev/null >"$pipe" 2>&1 3<<CREDENTIALS &
$user
$password
CREDENTIALS
    pid=$!
    exec 4<"$pipe"
    while IFS= read -r line <&4; do
        printf '%s\n' "$line" >>"$log"
        case $line in
        *"PUSH: Received control message: 'PUSH_REPLY,"*) setResolver "$line" ;;
        *"Initialization Sequence Completed"*) return 0 ;;
        esac
    done
    cat "$log" >&2
    exit 1
}

down() {
    endDaemon
    if [ -f "$saved" ]; then
        copy "$saved" "$resolver"
        rm -f "$saved"
    fi
}

. "${0%/*}/bare_requests.sh"
