#!/usr/bin/env python3
"""larkspur-node vod downloads a torrent seeded by a real client (aria2c or
python3-libtorrent) through opentracker, and the file is identical.

vod_from_seeders.py aria2|libtorrent NODE"""
import os
import sys

from vodlib import (Node, Tracker, aria2_argv, check, free_port, lt_argv, main, make_data,
                    make_torrent, require, require_libtorrent, same_file, unlimited)

CLIENT, NODE = sys.argv[1], sys.argv[2]
# 20 MiB and 300 KiB: 82 torrent pieces of 256 KiB, not a multiple of 8.
SIZE = 20 * 1024 * 1024 + 300 * 1024


def vod_from_seeder(scratch):
    require("mktorrent")
    tracker = Tracker(scratch)
    seed_dir = scratch.sub("seed")
    data = os.path.join(seed_dir, "movie.bin")
    make_data(data, SIZE, 11)
    torrent = make_torrent(data, tracker.url, os.path.join(scratch.path, "t.torrent"))
    tracker.allow(torrent)
    if CLIENT == "aria2":
        require("aria2c")
        scratch.start("seeder", aria2_argv(free_port(), seed_dir, torrent, seed=True))
    else:
        require_libtorrent()
        scratch.start("seeder", lt_argv("seed", torrent, seed_dir, free_port()))
    tracker.wait_for_peers(torrent, seeders=1)
    node = Node(scratch, NODE, "leecher", tracker, unlimited())
    process = node.start(["vod", torrent])
    status = process.wait(150)
    check(status == 0, "vod exited with %s:\n%s" % (status, process.tail()))
    check(process.wait_for(r"vod_complete", 0), "no vod_complete line:\n" + process.tail())
    copies = [os.path.join(root, name) for root, _, names in os.walk(node.home)
              for name in names if name == "movie.bin"]
    check(len(copies) == 1, "the downloaded file is not where expected: %s" % copies)
    check(same_file(copies[0], data), "the downloaded file differs from the seeded one")


if __name__ == "__main__":
    vod_from_seeder.__name__ = "vod_from_" + CLIENT
    main(vod_from_seeder)
