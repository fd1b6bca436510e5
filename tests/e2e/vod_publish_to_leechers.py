#!/usr/bin/env python3
"""larkspur-node publish serves a file that a real client (aria2c or
python3-libtorrent) downloads completely through opentracker; identical bytes.

vod_publish_to_leechers.py aria2|libtorrent NODE"""
import os
import sys

from vodlib import (Node, Tracker, aria2_argv, check, free_port, lt_argv, main, make_data,
                    require, require_libtorrent, same_file, unlimited)

CLIENT, NODE = sys.argv[1], sys.argv[2]
SIZE = 20 * 1024 * 1024 + 300 * 1024


def publish_to_leecher(scratch):
    tracker = Tracker(scratch)
    data = os.path.join(scratch.path, "clip.bin")
    make_data(data, SIZE, 12)
    node = Node(scratch, NODE, "publisher", tracker, unlimited())
    process = node.start(["publish", data, "--name", "A clip"])
    published = process.wait_for(r"publish ([0-9a-f]{40}) (\S+)", 60)
    check(published, "no publish line:\n" + process.tail())
    torrent = published.group(2)
    tracker.allow(torrent)
    tracker.wait_for_peers(torrent, seeders=1)
    out = scratch.sub("leech")
    if CLIENT == "aria2":
        require("aria2c")
        leecher = scratch.start("leecher", aria2_argv(free_port(), out, torrent, seed=False))
    else:
        require_libtorrent()
        leecher = scratch.start("leecher", lt_argv("leech", torrent, out, free_port(),
                                                   timeout=120))
    status = leecher.wait(150)
    check(status == 0, "the %s leecher exited with %s:\n%s" % (CLIENT, status, leecher.tail()))
    copy = os.path.join(out, "A clip", "clip.bin")
    check(os.path.isfile(copy), "the leecher's file is missing")
    check(same_file(copy, data), "the leecher's file differs from the published one")
    check(process.alive(), "the publisher ended:\n" + process.tail())


if __name__ == "__main__":
    publish_to_leecher.__name__ = "publish_to_" + CLIENT
    main(publish_to_leecher)
