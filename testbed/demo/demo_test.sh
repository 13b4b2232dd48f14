#!/usr/bin/env bash
# scripts/demo --xvfb as a test, on the built tree: it exits 0, writes a picture of every screen,
# and leaves no namespace, process, nft table or helper folder behind.
#   demo_test.sh SOURCE_ROOT BUILD_TREE
set -uo pipefail
source_root=$1 tree=$2
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

helper_run_folder_before=$([ -e /run/tavrin-helper ] && echo yes || echo no)
session_file=$(mktemp)
output=$(mktemp)
trap 'rm -f "$session_file" "$output"' EXIT
# A session of its own: whatever the demonstration left running still carries its id. Its lines
# go through a file, which a process it left behind cannot hold open the way it could a pipe.
TAVRIN_DEMO_BUILT=1 TAVRIN_BUILD_TREE="$tree" setsid -w bash -c 'echo $$ > "$0"; exec "$@"' \
    "$session_file" "$source_root/scripts/demo" --xvfb > "$output"
status=$?
cat "$output"
[ "$status" = 0 ] || fail "scripts/demo --xvfb exited with $status"
grep -q "^tavrin-demo: the test servers' output is in $tree/demo/servers.log" "$output" \
    || fail "the demonstration does not name its servers' log"
grep -v '^tavrin-demo\|^/' "$output" | grep -q . && fail "lines not of the demonstration's own on its terminal"

for screen in sign-in main-disconnected locations locations-fra connecting connected preferences; do
    [ -s "$tree/demo/$screen.png" ] || fail "no picture $tree/demo/$screen.png"
done
session=$(cat "$session_file")
left=$(ps -o pid=,args= -s "$session" 2>/dev/null)
[ -z "$left" ] || fail "processes left: $left"
# Its own namespaces carry the demonstration's process id ("demo<role><pid>-<n>"), which it names:
# another demonstration's bed on the machine is none of its business.
pid=$(sed -n 's/^tavrin-demo: the client runs in the network namespace democ\([0-9]*\)-.*/\1/p' "$output")
if [ -n "$pid" ]; then
    spaces=$(ip netns list | grep "^demo[cns]$pid-" || true)
    [ -z "$spaces" ] || fail "namespaces left: $spaces"
    etc=$(ls /etc/netns 2>/dev/null | grep "^demo[cns]$pid-" || true)
    [ -z "$etc" ] || fail "/etc/netns folders left: $etc"
else
    fail "the demonstration named no namespace"
fi
tables=$(nft list tables | grep -E 'tavrin' || true)
[ -z "$tables" ] || fail "nft tables left: $tables"
if [ "$helper_run_folder_before" = no ] && [ -e /run/tavrin-helper ]; then fail "/run/tavrin-helper left"; fi
# Its own installation only, by the name it gives: another demonstration's is none of its business.
prefix=$(sed -n 's/^tavrin-demo: the programs are installed in \(.*\), removed at the end$/\1/p' "$output")
if [ -z "$prefix" ]; then
    fail "the demonstration named no installation"
elif [ -e "$prefix" ]; then
    fail "installation left: $prefix"
fi
exit "$failed"
