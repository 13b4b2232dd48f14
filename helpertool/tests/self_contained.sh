#!/bin/sh
# The helper program runs as root from a copy outside the build tree, so it must load nothing from
# there: no run path, no library of the tree, every library a file of an installed package.
#   self_contained.sh links PROGRAM TREE_LIBRARIES CONTROL
#       checks PROGRAM, and that the same check flags CONTROL, a program of the tree that links
#       the tree's shared libraries through the build's run path
#   self_contained.sh copy PROGRAM PROBE TREE_LIBRARIES VERSION   (as root)
#       a copy in a scratch folder of root's, with the tree's libraries out of sight, starts and
#       answers the version call with VERSION
set -u

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Prints what ties FILE to the build tree or to a file no package owns; fails when anything does.
check_links() {
    file=$1 tree=$2 found=0
    paths=$(readelf -d "$file" | grep -E '\((RPATH|RUNPATH)\)')
    [ -z "$paths" ] || { echo "$file: $paths"; found=1; }
    for needed in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
        [ ! -e "$tree/$needed" ] || { echo "$file needs $needed of the tree"; found=1; }
    done
    # ldd's lines: "name => path (address)", "name => not found", "/path (address)", "vdso (address)"
    libraries=$(env -u LD_LIBRARY_PATH -u LD_PRELOAD ldd "$file" |
                awk '$2 == "=>" { print ($3 == "not" ? "not-found:" $1 : $3) } $1 ~ /^\// { print $1 }')
    # Merged /usr: dpkg knows each file by the path its package ships it under. One query for all.
    owned=$(for library in $libraries; do
                case $library in /*) printf '%s\n' "$library" "/usr$library" "${library#/usr}" ;; esac
            done | xargs dpkg -S 2>/dev/null | sed -n 's|^.*: \(/.*\)$|\1|p')
    for library in $libraries; do
        case $library in
        not-found:*) echo "$file: ${library#not-found:} not found"; found=1 ;;
        *) printf '%s\n' "$owned" | grep -qxF -e "$library" -e "/usr$library" -e "${library#/usr}" ||
               { echo "$file loads $library, which no package owns"; found=1 ;} ;;
        esac
    done
    return $found
}

case ${1-} in
links)
    program=$2 tree=$3 control=$4
    check_links "$program" "$tree" || fail "$program loads more than the system's libraries"
    check_links "$control" "$tree" >/dev/null && fail "the check passes $control, which links the tree's libraries"
    echo "$program loads only packaged system libraries"
    ;;
copy)
    program=$2 probe=$3 tree=$4 version=$5
    [ "$(id -u)" = 0 ] || fail "serving needs root"
    scratch=$(mktemp -d /tmp/tavrin-helper-copy.XXXXXX) || fail "no scratch folder"
    pid=
    trap '[ -z "$pid" ] || { kill -TERM "$pid"; wait "$pid"; }; rm -rf "$scratch"' EXIT
    trap 'exit 1' INT TERM
    chmod 0755 "$scratch"
    cp "$program" "$scratch/tavrin-helper"
    mkdir -p "$scratch/root/etc/tavrin-helper"
    printf 'allowed_uid=65534\nnft=/usr/sbin/nft\nip=/usr/sbin/ip\nproxy_backend=record\n' \
        >"$scratch/root/etc/tavrin-helper/helper.conf"
    # In a network namespace of its own, with a private mount of nothing over the tree's libraries.
    unshare --net --mount -- sh -c 'mount -t tmpfs tmpfs "$1" && exec "$2" serve --root "$3"' \
        sh "$tree" "$scratch/tavrin-helper" "$scratch/root" &
    pid=$!
    socket=$scratch/root/run/tavrin-helper/helper.sock
    tries=0
    until answer=$("$probe" "$socket" getVersion: '[]' 2>/dev/null) && [ "${answer%% *}" = reply ]; do
        state=$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)
        [ -n "$state" ] && [ "$state" != Z ] || { wait "$pid"; pid=; fail "the copy ended before answering"; }
        tries=$((tries + 1))
        [ $tries -lt 200 ] || fail "the copy did not answer within 20 s (last: $answer)"
        sleep 0.1
    done
    [ "$answer" = "reply \"$version\"" ] || fail "the copy answered '$answer', not version $version"
    kill -TERM "$pid"
    wait "$pid"
    status=$?
    pid=
    [ $status -eq 0 ] || fail "the copy ended with status $status on SIGTERM"
    echo "a copy in $scratch answered version $version"
    ;;
*)
    fail "usage: self_contained.sh links PROGRAM TREE_LIBRARIES CONTROL | copy PROGRAM PROBE TREE_LIBRARIES VERSION"
    ;;
esac
