#!/bin/bash
# Runs the host's update-notice check with the shipped module aimed at a local
# feed server: in a private network and mount namespace (root, as in CI),
# /etc/hosts maps the feed's host to 127.0.0.1, the CA bundle also trusts a
# test CA made just now, and an HTTPS server with a certificate for the feed's
# host answers on the feed's port. Nothing outside this process sees any of it.
# The check writes the feed the server gives and reads the requests it logged
# in $VORLANE_FEED_DIR; it expects the Host header $VORLANE_FEED_HOST.
#
# usage: run-update-notice-test.sh <vorlane_vst3_host> <Vorlane.so> <feed host[:port]> <artefacts dir>
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != "--inside" ]; then
    [ $# -eq 4 ] || { echo "usage: $0 <host program> <module> <feed host[:port]> <artefacts dir>" >&2; exit 2; }
    VORLANE_TEST_TLS_HOST=${3%%:*} exec "$here/run-with-test-ca.sh" "$here/$(basename "$0")" --inside "$@"
fi

shift
host_program=$1 module=$2 feed=$3 artefacts=$4
feed_host=${feed%%:*}
feed_port=443
[[ $feed == *:* ]] && feed_port=${feed##*:}
host_header=$feed_host
[ "$feed_port" = 443 ] || host_header=$feed

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '127.0.0.1 localhost\n127.0.0.1 %s\n' "$feed_host" > "$work/hosts"

export work here host_program module artefacts feed_port host_header
unshare -m -n --propagation private bash -c '
    set -euo pipefail
    ip link set lo up
    mount --bind "$work/hosts" /etc/hosts
    python3 "$here/feed_server.py" "$work" --port "$feed_port" \
        --tls "$VORLANE_TEST_TLS_DIR/server.crt" "$VORLANE_TEST_TLS_DIR/server.key" \
        --route /vorlane/latest.json latest &
    server=$!
    trap "kill $server 2>/dev/null || true" EXIT
    for _ in $(seq 500); do [ -f "$work/port" ] && break; sleep 0.02; done
    [ -f "$work/port" ] || { echo "feed server did not start" >&2; exit 1; }
    VORLANE_FEED_DIR=$work VORLANE_FEED_HOST=$host_header \
        "$host_program" "$module" --artefacts "$artefacts" updateNotice
'
