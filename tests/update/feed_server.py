#!/usr/bin/env python3
"""A small update-feed server for the tests, on 127.0.0.1 only.

  feed_server.py DIR [--tls CERT KEY] [--port N] [--hold | --stall-tls | --drop-syn]
                 [--route PATH NAME]
  feed_server.py DIR --silent-dns

Writes the port it listens on to DIR/port. GET /feed/NAME answers with the
bytes of DIR/NAME.body and the status in DIR/NAME.status (200 when missing);
with --route, GET PATH answers the same way with NAME's files (read anew for
each request, so a test may change them between requests); GET /hang/...
reads the request and never answers. A DIR/NAME.location file adds its text as
the answer's Location header (for redirects). Each GET path is appended to
DIR/requests.log, and every request of any method to DIR/request-lines.log as
"SCHEME REQUEST-LINE host=HOST-HEADER". With --hold the server speaks no HTTP
at all: it accepts connections, notes each in DIR/accepted.log and never
answers; with --tls as well, it first completes each TLS handshake and notes
the connection only then. The other modes stand for networks that never answer either:
--stall-tls reads the client's first bytes, sends the start of a TLS record
and nothing more (a handshake that hangs; each noted in DIR/accepted.log);
--drop-syn keeps its accept queue full, so that the kernel drops every new
connection attempt unanswered (a firewall's black hole); --silent-dns reads
DNS queries on UDP port 53, notes each in DIR/queries.log and never answers.
"""

import argparse
import http.server
import os
import socket
import ssl
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--hold", action="store_true")
    parser.add_argument("--stall-tls", action="store_true")
    parser.add_argument("--drop-syn", action="store_true")
    parser.add_argument("--silent-dns", action="store_true")
    parser.add_argument("--route", nargs=2, metavar=("PATH", "NAME"))
    args = parser.parse_args()
    directory = args.dir

    def append(name, line):
        with open(os.path.join(directory, name), "a") as f:
            f.write(line + "\n")

    def announce(port):
        tmp = os.path.join(directory, "port.tmp")
        with open(tmp, "w") as f:
            f.write(str(port))
        os.replace(tmp, os.path.join(directory, "port"))

    def listen(backlog):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", args.port))
        listener.listen(backlog)
        return listener

    if args.silent_dns:
        listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        listener.bind(("127.0.0.1", 53))
        announce(53)
        while True:
            listener.recvfrom(4096)
            append("queries.log", "query")

    if args.drop_syn:
        listener = listen(0)
        # One connection that is never accepted fills a queue of length 0.
        filler = socket.create_connection(listener.getsockname())
        announce(listener.getsockname()[1])
        while True:
            time.sleep(60)

    if args.stall_tls:
        listener = listen(16)
        announce(listener.getsockname()[1])
        held = []

        def stall(conn):
            try:
                conn.recv(4096)  # the client's hello
                # A handshake record header and the first bytes of a
                # server hello; the rest never comes.
                conn.sendall(bytes([0x16, 0x03, 0x03, 0x00, 0x40, 0x02, 0x00, 0x00, 0x3c, 0x03, 0x03]))
            except OSError:
                return
            append("accepted.log", "stalled")

        while True:
            conn, _ = listener.accept()
            held.append(conn)
            threading.Thread(target=stall, args=(conn,), daemon=True).start()

    if args.hold:
        listener = listen(16)
        announce(listener.getsockname()[1])
        held = []
        context = None
        if args.tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(args.tls[0], args.tls[1])

        def handshake(conn):
            try:
                held.append(context.wrap_socket(conn, server_side=True))
            except (OSError, ssl.SSLError):
                return
            append("accepted.log", "handshake")

        while True:
            conn, _ = listener.accept()
            held.append(conn)
            if context:
                threading.Thread(target=handshake, args=(conn,), daemon=True).start()
            else:
                append("accepted.log", "accepted")

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def parse_request(self):
            if not super().parse_request():
                return False
            append("request-lines.log", "%s %s host=%s" % (
                "https" if args.tls else "http", self.requestline, self.headers.get("Host", "")))
            return True

        def do_GET(self):
            append("requests.log", self.path)
            parts = self.path.split("/")
            if len(parts) >= 2 and parts[1] == "hang":
                while True:
                    time.sleep(60)
            if args.route and self.path == args.route[0]:
                name = args.route[1]
            else:
                name = parts[2] if len(parts) >= 3 and parts[1] == "feed" else ""
            body_path = os.path.join(directory, name + ".body")
            if not name or not os.path.exists(body_path):
                self.send_error(404)
                return
            with open(body_path, "rb") as f:
                body = f.read()
            status = 200
            status_path = os.path.join(directory, name + ".status")
            if os.path.exists(status_path):
                with open(status_path) as f:
                    status = int(f.read().strip())
            self.send_response(status)
            location_path = os.path.join(directory, name + ".location")
            if os.path.exists(location_path):
                with open(location_path) as f:
                    self.send_header("Location", f.read())
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    announce(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
