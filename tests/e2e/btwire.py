"""Scripted BitTorrent peers that break the rules, for the hostile-peer tests. Each
listens (or connects) on loopback, announces itself to the test tracker and records
what happened to its connections."""
import random
import socket
import struct
import threading
import time
import urllib.parse
import urllib.request

HEADER = b"\x13BitTorrent protocol"


def handshake(info_hash, peer_id):
    return HEADER + bytes(8) + info_hash + peer_id


def message(msg_id, payload=b""):
    return struct.pack(">IB", 1 + len(payload), msg_id) + payload


def bitfield_all(pieces):
    data = bytearray(b"\xff" * ((pieces + 7) // 8))
    if pieces % 8:
        data[-1] = (0xFF00 >> (pieces % 8)) & 0xFF
    return message(5, bytes(data))


def recv_exact(sock, n, timeout=10):
    sock.settimeout(timeout)
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_message(sock, timeout=10):
    length = struct.unpack(">I", recv_exact(sock, 4, timeout))[0]
    if length == 0:
        return None, b""
    body = recv_exact(sock, length, timeout)
    return body[0], body[1:]


def closed_within(sock, seconds):
    """Whether the far end closes (or resets) the socket within the time, reading and
    dropping whatever it sends meanwhile."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        sock.settimeout(max(0.05, deadline - time.time()))
        try:
            if not sock.recv(65536):
                return True
        except socket.timeout:
            continue
        except OSError:
            return True
    return False


def announce(tracker_port, info_hash, port, peer_id, left):
    query = urllib.parse.urlencode({"info_hash": info_hash, "peer_id": peer_id, "port": port,
                                    "uploaded": 0, "downloaded": 0, "left": left,
                                    "compact": 1, "event": "started"})
    url = "http://127.0.0.1:%d/announce?%s" % (tracker_port, query)
    return urllib.request.urlopen(url, timeout=5).read()


class ScriptedSeeder:
    """Listens for the peer under test, answers its handshake as a seeder and then
    behaves as `conduct` says: "wrong-data" answers requests with wrong bytes,
    "huge-length" announces a message of 2^31 bytes, "garbage" answers the handshake
    with bytes that are not one."""

    def __init__(self, conduct, info_hash, pieces):
        self.conduct = conduct
        self.info_hash = info_hash
        self.pieces = pieces
        self.peer_id = b"-XX0001-" + bytes(random.randrange(256) for _ in range(12))
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(16)
        self.port = self.server.getsockname()[1]
        self.connections = 0
        self.dropped = 0  # connections the peer under test closed
        self.pieces_sent = 0
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def announce(self, tracker_port):
        announce(tracker_port, self.info_hash, self.port, self.peer_id, 0)

    def stop(self):
        self.stopping = True
        self.server.close()

    def _serve(self):
        while not self.stopping:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            self.connections += 1
            threading.Thread(target=self._conduct, args=(conn,), daemon=True).start()

    def _conduct(self, conn):
        try:
            if self.conduct == "garbage":
                conn.sendall(bytes(random.randrange(1, 256) for _ in range(100)))
                if closed_within(conn, 15):
                    self.dropped += 1
                return
            recv_exact(conn, 68)
            conn.sendall(handshake(self.info_hash, self.peer_id))
            if self.conduct == "huge-length":
                conn.sendall(struct.pack(">I", 1 << 31) + b"\x07" + bytes(1000))
                if closed_within(conn, 15):
                    self.dropped += 1
                return
            conn.sendall(bitfield_all(self.pieces) + message(1))
            while True:
                msg_id, payload = read_message(conn, timeout=60)
                if msg_id == 6 and len(payload) >= 12:
                    index, begin, length = struct.unpack(">III", payload[:12])
                    junk = bytes(random.randrange(256) for _ in range(min(length, 1 << 17)))
                    conn.sendall(message(7, struct.pack(">II", index, begin) + junk))
                    self.pieces_sent += 1
        except (EOFError, OSError):
            self.dropped += 1
        finally:
            conn.close()


def request_beyond_the_task(port, info_hash, pieces):
    """Connects as a leecher and asks for a piece the task does not have; whether the
    peer under test closed the connection."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        sock.sendall(handshake(info_hash, b"-XX0002-" + bytes(12)))
        recv_exact(sock, 68)
        sock.sendall(message(2) + message(6, struct.pack(">III", pieces + 5, 0, 16384)))
        return closed_within(sock, 10)
    finally:
        sock.close()


def garbage_instead_of_handshake(port):
    """Sends bytes that are no handshake; whether the peer under test closed."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        sock.sendall(b"GARBAGE!" + bytes(random.randrange(256) for _ in range(92)))
        return closed_within(sock, 10)
    finally:
        sock.close()
