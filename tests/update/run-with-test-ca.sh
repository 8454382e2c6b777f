#!/bin/bash
# Runs a command that trusts a test CA made just now, for that command alone:
# in a private mount namespace (root, as in CI) the system's certificate
# folder is replaced by a copy that also holds the test CA, both in the bundle
# and as a hashed file of its own (libcurl ignores SSL_CERT_FILE and
# SSL_CERT_DIR). The command finds the server's certificate and key in
# $VORLANE_TEST_TLS_DIR, and untrusted.crt and untrusted.key, a certificate
# that no CA vouches for. Both name 127.0.0.1 and localhost, and
# $VORLANE_TEST_TLS_HOST too when that is set.
#
# usage: run-with-test-ca.sh <command> [args...]
set -euo pipefail

# Private namespaces need root; elsewhere the test is reported as skipped.
if [ "$(id -u)" != "0" ]; then
    echo "needs root for private namespaces: skipped"
    exit 77
fi

system_certs=/etc/ssl/certs
system_bundle=$system_certs/ca-certificates.crt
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
openssl req -x509 -newkey rsa:2048 -nodes -keyout untrusted.key -out untrusted.crt -days 1 \
    -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1,DNS:localhost${VORLANE_TEST_TLS_HOST:+,DNS:$VORLANE_TEST_TLS_HOST}" \
    2>/dev/null
cp -a "$system_certs" certs
cat "$system_bundle" ca.crt > certs/ca-certificates.crt
cp ca.crt certs/vorlane-test-ca.pem
openssl rehash certs 2>/dev/null
cd - >/dev/null

export VORLANE_TEST_TLS_DIR=$work
status=0
unshare -m --propagation private bash -c '
    mount --bind "$VORLANE_TEST_TLS_DIR/certs" '"$system_certs"' && exec "$@"' bash "$@" || status=$?
exit $status
