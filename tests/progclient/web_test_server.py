#!/usr/bin/python3
"""Web server for the program client tests, on 127.0.0.1 and a free port.

Serves the files of --root and accepts the absolute request URLs the client sends.
Scripted paths:
  /status/N        answers status N with a short body
  /split/NAME      serves NAME with the blank line after the head split between
                   two writes ("\\r\\n\\r" and "\\n" + body)
  /hold/NAME       waits for a "release" line on standard input, then serves NAME
  /switch/NAME     serves NAME with its Content-Length; while a file NAME.cut
                   exists only the first half of the body is sent before an orderly
                   close, while NAME.reset exists the first half (without a
                   Content-Length) is followed by a reset
  /nohead          a status line and a header line, then the end: no blank line
  /garbage         an answer that is no HTTP response
Prints "PORT <n>" once listening; appends each request to --log as one line: the
request line and each header line, each followed by '|'. Ends when standard input
ends.
"""
import argparse
import functools
import io
import http.server
import os
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse

released = threading.Event()


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def file_bytes(self, name):
        with open(os.path.join(self.server.root, name), "rb") as f:
            return f.read()

    def do_GET(self):
        headers = "".join("%s: %s|" % item for item in self.headers.items())
        with open(self.server.log, "a") as log:
            log.write("%s|%s\n" % (self.requestline, headers))
        target = self.path
        if target.startswith("http://"):
            target = "/" + target[len("http://"):].split("/", 1)[1]
            self.path = target
        path = urllib.parse.urlsplit(target).path
        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            self.send_raw(b"HTTP/1.0 %d Scripted\r\nContent-Type: text/plain\r\n\r\nstatus body" % code)
        elif path.startswith("/split/"):
            body = self.file_bytes(path[len("/split/"):])
            self.send_raw(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r" % len(body))
            time.sleep(0.3)
            self.send_raw(b"\n" + body)
        elif path.startswith("/hold/"):
            released.wait()
            body = self.file_bytes(path[len("/hold/"):])
            try:
                self.send_raw(b"HTTP/1.0 200 OK\r\n\r\n" + body)
            except OSError:
                pass
        elif path.startswith("/switch/"):
            name = path[len("/switch/"):]
            body = self.file_bytes(name)
            marker = os.path.join(self.server.root, name)
            if os.path.exists(marker + ".reset"):
                self.send_raw(b"HTTP/1.0 200 OK\r\n\r\n" + body[: len(body) // 2])
                time.sleep(0.1)
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                           struct.pack("ii", 1, 0))
                self.connection.close()
                self.wfile = io.BytesIO()
                self.close_connection = True
            else:
                cut = os.path.exists(marker + ".cut")
                self.send_raw(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) +
                              (body[: len(body) // 2] if cut else body))
        elif path == "/nohead":
            self.send_raw(b"HTTP/1.0 200 OK\r\nServer: scripted")
        elif path == "/garbage":
            self.send_raw(b"GARBAGE\r\n\r\nnot http")
        else:
            super().do_GET()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that gives up and closes is part of the tests.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), functools.partial(Handler, directory=args.root))
    server.root = args.root
    server.log = args.log
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    for line in sys.stdin:
        if line.strip() == "release":
            released.set()
    os._exit(0)


if __name__ == "__main__":
    main()
