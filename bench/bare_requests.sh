# Sourced, last, by the bare connect scripts (bench/*_connect_bare.sh) once they have set $log and
# defined `up` (which starts their daemon with its pid in $pid and returns once the tunnel is up,
# the daemon's output on descriptor 4) and `down` (which calls endDaemon among its own steps):
# answers the benchmark's requests, "up" and "down" a line each on standard input, with the same
# word once done, until the input ends. At its end, or on a failure, a tunnel still up is taken down.

# After the answer: the daemon would end on a write into a pipe nobody reads.
keepReading() {
    cat <&4 >>"$log" 2>/dev/null &
    reader=$!
    exec 4<&-
}

# Ends the daemon and waits for it and for the reader that kept its output flowing into the log.
endDaemon() {
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || true
    [ -z "$reader" ] || wait "$reader" || true
    pid='' reader=''
    exec 4<&-
}

pid='' reader=''
trap '[ -z "$pid" ] || down' EXIT
# Ended by the benchmark while it does not listen (or by the benchmark's own end): the same.
trap 'exit 143' TERM
while IFS= read -r command; do
    case $command in
    up)
        up
        echo up
        keepReading
        ;;
    down)
        down
        echo down
        ;;
    *)
        echo "unknown command: $command" >&2
        exit 2
        ;;
    esac
done
