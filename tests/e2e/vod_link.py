#!/usr/bin/env python3
"""larkspur-node vod with an lkvod:// link: the torrent is fetched over HTTP from the
link's address, then downloaded from a libtorrent seeder; identical file.

vod_link.py NODE"""
import functools
import http.server
import os
import shutil
import sys
import threading
import urllib.parse

from vodlib import (Node, Tracker, check, free_port, info_hash, lt_argv, main, make_data,
                    make_torrent, require, require_libtorrent, same_file, unlimited)

NODE = sys.argv[1]
SIZE = 3 * 1024 * 1024 + 12345


class AbsoluteUrlHandler(http.server.SimpleHTTPRequestHandler):
    """Serves files also for requests that name an absolute URL, as the fetcher's do."""

    def translate_path(self, path):
        return super().translate_path(urllib.parse.urlsplit(path).path)


def vod_link(scratch):
    require("mktorrent")
    require_libtorrent()
    tracker = Tracker(scratch)
    seed_dir = scratch.sub("seed")
    data = os.path.join(seed_dir, "clip.bin")
    make_data(data, SIZE, 15)
    torrent = make_torrent(data, tracker.url, os.path.join(scratch.path, "t.torrent"))
    tracker.allow(torrent)
    digest = info_hash(torrent)
    web = scratch.sub("web")
    os.makedirs(os.path.join(web, "vod"))
    shutil.copy(torrent, os.path.join(web, "vod", digest + ".torrent"))
    handler = functools.partial(AbsoluteUrlHandler, directory=web)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        scratch.start("seeder", lt_argv("seed", torrent, seed_dir, free_port()))
        tracker.wait_for_peers(torrent, seeders=1)
        link = "lkvod://127.0.0.1:%d/vod/%s.torrent?name=A%%20clip" % (server.server_port, digest)
        node = Node(scratch, NODE, "viewer", tracker, unlimited())
        process = node.start(["vod", link])
        status = process.wait(120)
        check(status == 0, "vod of the link exited with %s:\n%s" % (status, process.tail()))
    finally:
        server.shutdown()
    # The fetched torrent is kept under task_torrent/ (named by the time of the fetch).
    folder = os.path.join(node.home, "task_torrent")
    kept = [os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".torrent")]
    check(len(kept) == 1 and same_file(kept[0], torrent),
          "the link's torrent is not in task_torrent/: %s" % kept)
    copies = [os.path.join(root, name) for root, _, names in os.walk(node.home)
              for name in names if name == "clip.bin"]
    check(len(copies) == 1 and same_file(copies[0], data), "the downloaded file differs")


if __name__ == "__main__":
    main(vod_link)
