#!/bin/bash
# Runs the unload test with the shipped module aimed at a local server: in a
# private network and mount namespace (root, as in CI), /etc/hosts maps the
# feed's host to 127.0.0.1, where a server accepts connections and never
# answers. Nothing outside this process sees either change.
#
# usage: run-unload-test.sh <vorlane_unload_host> <Vorlane.so> <feed host[:port]>
set -euo pipefail

# Private namespaces need root; elsewhere the test is reported as skipped.
if [ "$(id -u)" != "0" ]; then
    echo "needs root for private namespaces: skipped"
    exit 77
fi

host_program=$1 module=$2 feed=$3
here=$(cd "$(dirname "$0")" && pwd)
feed_host=${feed%%:*}
feed_port=443
[[ $feed == *:* ]] && feed_port=${feed##*:}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '127.0.0.1 localhost\n127.0.0.1 %s\n' "$feed_host" > "$work/hosts"

export work here host_program module feed_port
unshare -m -n --propagation private bash -c '
    set -euo pipefail
    ip link set lo up
    mount --bind "$work/hosts" /etc/hosts
    python3 "$here/feed_server.py" "$work" --hold --port "$feed_port" &
    server=$!
    trap "kill $server 2>/dev/null || true" EXIT
    for _ in $(seq 500); do [ -f "$work/port" ] && break; sleep 0.02; done
    [ -f "$work/port" ] || { echo "feed server did not start" >&2; exit 1; }
    "$host_program" "$module" "$work"
'
