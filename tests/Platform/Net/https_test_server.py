#!/usr/bin/python3
"""An HTTPS server on 127.0.0.1 for the network tests, started by the test itself.

usage: https_test_server.py CERT.pem KEY.pem DIRECTORY

Serves DIRECTORY's files by their path below it ("/catalog.json", "/api/catalog.json"), and a few paths that misbehave on purpose:
  /status/CODE          an empty answer with that status
  /stall                accepts the request and never answers
  /big                  a 2 MiB body with its Content-Length
  /big-unannounced      a 2 MiB body without a length, ended by closing the connection
  /redirect?to=URL      302 to URL
  /slow?seconds=S&file=NAME   the file NAME after S seconds
Prints the port on the first line of standard output, then serves until killed or until its
standard input closes (the test that started it has gone).
"""
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse

BIG = 2 * 1024 * 1024


class Handler(http.server.BaseHTTPRequestHandler):
    directory = "."

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        if path.startswith("/status/"):
            self.send_response(int(path[len("/status/"):]))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/stall":
            time.sleep(3600)
        elif path == "/big":
            self.send_response(200)
            self.send_header("Content-Length", str(BIG))
            self.end_headers()
            self.wfile.write(b"x" * BIG)
        elif path == "/big-unannounced":
            self.send_response(200)
            self.end_headers()
            for _ in range(BIG // 65536):
                self.wfile.write(b"x" * 65536)
        elif path == "/redirect":
            target = urllib.parse.parse_qs(url.query).get("to", [""])[0]
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/slow":
            query = urllib.parse.parse_qs(url.query)
            time.sleep(float(query.get("seconds", ["1"])[0]))
            self.serve_file(query.get("file", [""])[0])
        else:
            self.serve_file(path.lstrip("/"))

    def serve_file(self, name):
        parts = name.split("/")
        file = os.path.join(self.directory, *parts)
        if not name or any(p in ("", ".", "..") for p in parts) or not os.path.isfile(file):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(file, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    cert, key, directory = sys.argv[1:4]
    Handler.directory = directory
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)

    def watch_parent():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
