#!/bin/bash
# Runs the unload test with the shipped module aimed at a network that never
# answers, in a private network and mount namespace (root, as in CI). Nothing
# outside this process sees any of it. Conditions:
#   no-answer   /etc/hosts maps the feed's host to 127.0.0.1, where a server
#               accepts connections and never answers
#   many        the same, with 200 editor openings in a row
#   drop-syn    the same address, but every connection attempt is dropped
#   stall-tls   the server sends the start of its TLS handshake, then nothing
#   tls-silent  the TLS handshake completes (with a test CA that only this
#               run trusts), then the server never answers the request
#   dns         the feed's host is not in /etc/hosts and /etc/resolv.conf
#               names a local DNS server that never answers
#   refused     nothing listens, so every check ends at once
#
# With VORLANE_WINE set to Wine's loader, the host program and the module are
# the Windows ones and run under Wine (its prefix in WINEPREFIX; the Wine
# server must not be running, so that a new one starts in the private network).
#
# Arguments after the condition go to the host program (--quits N, or
# --quit-once FORM DELAY).
#
# usage: run-unload-test.sh <vorlane_unload_host> <Vorlane.so> <feed host[:port]> <condition> [host args...]
set -euo pipefail

# Private namespaces need root; elsewhere the test is reported as skipped.
if [ "$(id -u)" != "0" ]; then
    echo "needs root for private namespaces: skipped"
    exit 77
fi

host_program=$1 module=$2 feed=$3 condition=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
feed_host=${feed%%:*}

# A server certificate for the feed's host, trusted by this run alone.
if [ "$condition" = tls-silent ] && [ -z "${VORLANE_TEST_TLS_DIR:-}" ]; then
    VORLANE_TEST_TLS_HOST=$feed_host exec "$here/run-with-test-ca.sh" "$0" "$host_program" "$module" "$feed" "$condition" "$@"
fi
feed_port=443
[[ $feed == *:* ]] && feed_port=${feed##*:}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'nameserver 127.0.0.1\n' > "$work/resolv.conf"

server_args=()
case $condition in
    no-answer|many) server_args=(--hold --port "$feed_port") ;;
    drop-syn) server_args=(--drop-syn --port "$feed_port") ;;
    stall-tls) server_args=(--stall-tls --port "$feed_port") ;;
    tls-silent) server_args=(--hold --tls "$VORLANE_TEST_TLS_DIR/server.crt" "$VORLANE_TEST_TLS_DIR/server.key" --port "$feed_port") ;;
    dns) server_args=(--silent-dns) ;;
    refused) ;;
    *) echo "unknown condition $condition" >&2; exit 2 ;;
esac

if [ "$condition" = dns ]; then
    printf '127.0.0.1 localhost\n' > "$work/hosts"
else
    printf '127.0.0.1 localhost\n127.0.0.1 %s\n' "$feed_host" > "$work/hosts"
fi

host_args=("$@")
export work here host_program module condition host_args_text="${host_args[*]:-}"
export VORLANE_WINE=${VORLANE_WINE:-}
unshare -m -n --propagation private bash -c '
    set -euo pipefail
    ip link set lo up
    mount --bind "$work/hosts" /etc/hosts
    mount --bind "$work/resolv.conf" /etc/resolv.conf
    if [ $# -gt 0 ]; then
        python3 "$here/feed_server.py" "$work" "$@" &
        server=$!
        trap "kill $server 2>/dev/null || true" EXIT
        for _ in $(seq 500); do [ -f "$work/port" ] && break; sleep 0.02; done
        [ -f "$work/port" ] || { echo "feed server did not start" >&2; exit 1; }
    fi
    # Not exec: the trap must still stop the server.
    if [ -z "$VORLANE_WINE" ]; then
        # shellcheck disable=SC2086 # the host arguments are plain words
        "$host_program" "$module" "$work" "$condition" $host_args_text
        exit
    fi
    # Windows paths through the prefix drive Z: (the root of the file system).
    win_path() { local p=${1//\//\\}; printf "Z:%s" "$p"; }
    rc=0
    # shellcheck disable=SC2086
    "$VORLANE_WINE" "$host_program" "$(win_path "$module")" "$(win_path "$work")" "$condition" $host_args_text || rc=$?
    "$(dirname "$VORLANE_WINE")/wineserver" -w
    exit $rc
' bash "${server_args[@]}"
