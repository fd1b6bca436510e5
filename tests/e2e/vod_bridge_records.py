#!/usr/bin/env python3
"""A program link played through the engine bridge: node A publishes an indexed
RealMedia fixture, a loopback web server serves its torrent, node B runs
`vod lkvod://... --watch` and reaches vod_play; a scripted program server receives
B's usage records in the order they happened. Stopped, B stops its playback and
delivers the records still queued (vod_stop among them) in one last contact before
it exits.

vod_bridge_records.py NODE MAKE_RM_FIXTURE RMINDEX"""
import functools
import http.server
import os
import re
import shutil
import socket
import struct
import sys
import threading
import time
import urllib.parse

from vodlib import Node, check, main, publish_rm_clip, unlimited

NODE, MAKE_FIXTURE, RMINDEX = sys.argv[1], sys.argv[2], sys.argv[3]
UPLOAD_CAP = 300 * 1024
REPORT = 104
FRAME_MAX = 1 << 20


class ProgramServer:
    """Takes each contact, keeps the text of its usage report and hangs up."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.reports = []
        self.lock = threading.Lock()
        self.stopping = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping:
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            with client:
                client.settimeout(5)
                try:
                    self.contact(client)
                except (OSError, ValueError):
                    pass

    def read(self, client, size):
        data = b""
        while len(data) < size:
            chunk = client.recv(size - len(data))
            if not chunk:
                raise ValueError("closed")
            data += chunk
        return data

    def contact(self, client):
        while True:
            length = struct.unpack(">I", self.read(client, 4))[0]
            if length < 1 or length > FRAME_MAX:
                raise ValueError("bad frame")
            frame = self.read(client, length)
            if frame[0] == REPORT:
                size = struct.unpack(">I", frame[1:5])[0]
                with self.lock:
                    self.reports.append(frame[5:5 + size].decode("utf-8", "replace"))
                return

    def records(self):
        """The element names of every record received, in order."""
        with self.lock:
            text = "".join(self.reports)
        return re.findall(r"^<([a-z_]+)>$", text, re.MULTILINE)

    def close(self):
        self.stopping = True
        self.thread.join(5)
        self.listener.close()


class AbsoluteUrlHandler(http.server.SimpleHTTPRequestHandler):
    """Serves files also for requests that name an absolute URL, as the fetcher's do."""

    def translate_path(self, path):
        return super().translate_path(urllib.parse.urlsplit(path).path)

    def log_message(self, *args):
        pass


def bridge_records(scratch):
    clip = publish_rm_clip(scratch, NODE, MAKE_FIXTURE, RMINDEX, 60, upload_cap=UPLOAD_CAP)
    digest, torrent, tracker = clip.digest, clip.torrent, clip.tracker

    web = scratch.sub("web")
    os.makedirs(os.path.join(web, "vod"))
    shutil.copy(torrent, os.path.join(web, "vod", digest + ".torrent"))
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(AbsoluteUrlHandler, directory=web))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    programs = ProgramServer()
    try:
        link = "lkvod://127.0.0.1:%d/vod/%s.torrent?name=stream" % (server.server_port, digest)
        b = Node(scratch, NODE, "b", tracker, unlimited() + [
            "PROGCLIENT:g_sPROGSERVER_ADDR=127.0.0.1",
            "PROGCLIENT:g_usPROGSERVER_PORT=%d" % programs.port,
            "PROGCLIENT:g_nDEF_PEER_CONTACT_PERIOD=1000"])
        viewer = b.start(["vod", link, "--watch", "--seed"])
        check(viewer.wait_for(r"\] vod_play position", 120),
              "B never played:\n" + viewer.tail())
        deadline = time.monotonic() + 30
        while "vod_play" not in programs.records() and time.monotonic() < deadline:
            time.sleep(0.2)
        viewer.stop()
        check(viewer.popen.returncode == 0, "B exited with %s:\n%s"
              % (viewer.popen.returncode, viewer.tail()))
        check(re.search(r"usage records delivered", viewer.stderr_text()),
              "B did not deliver its last records:\n" + viewer.tail())
    finally:
        server.shutdown()
        programs.close()
    records = programs.records()
    check("vod_play" in records, "the program server got no vod_play: %s" % records)
    check(records[0] == "client_start", "the first record is not client_start: %s" % records)
    plays = [r for r in records
             if r in ("vod_want_to_play", "vod_buffer", "vod_play", "vod_stop")]
    check(plays[0] == "vod_want_to_play", "vod_want_to_play did not come first: %s" % plays)
    check(plays.index("vod_play") > 0, "vod_play came before the want to play: %s" % plays)
    check(records.count("client_start") == 1, "client_start more than once: %s" % records)
    check(plays[-1] == "vod_stop" and plays.count("vod_stop") == 1,
          "the playback did not end with one vod_stop: %s" % plays)


if __name__ == "__main__":
    main(bridge_records)
