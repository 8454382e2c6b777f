#!/bin/bash
# Runs a command that trusts a test CA made just now, for that command alone:
# in a private mount namespace (root, as in CI) the system CA bundle is
# replaced by itself plus the test CA, since JUCE's curl ignores SSL_CERT_FILE.
# The command finds the server's certificate and key in $VORLANE_TEST_TLS_DIR.
# The certificate names 127.0.0.1 and localhost, and $VORLANE_TEST_TLS_HOST too
# when that is set.
#
# usage: run-with-test-ca.sh <command> [args...]
set -euo pipefail

# Private namespaces need root; elsewhere the test is reported as skipped.
if [ "$(id -u)" != "0" ]; then
    echo "needs root for private namespaces: skipped"
    exit 77
fi

system_bundle=/etc/ssl/certs/ca-certificates.crt
[ -f "$system_bundle" ] || { echo "no $system_bundle" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 1 \
    -subj "/CN=Vorlane test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=127.0.0.1" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    "${VORLANE_TEST_TLS_HOST:+,DNS:$VORLANE_TEST_TLS_HOST}" > server.ext
openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 1 \
    -extfile server.ext -out server.crt 2>/dev/null
cat "$system_bundle" ca.crt > bundle.crt
cd - >/dev/null

export VORLANE_TEST_TLS_DIR=$work
status=0
unshare -m --propagation private bash -c '
    mount --bind "$VORLANE_TEST_TLS_DIR/bundle.crt" '"$system_bundle"' && exec "$@"' bash "$@" || status=$?
exit $status
