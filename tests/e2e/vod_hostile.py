#!/usr/bin/env python3
"""Hostile peers: node B downloads from node A while scripted peers misbehave. A
seeder answering with wrong bytes, one announcing a 2^31-byte message and one
answering with garbage instead of a handshake are each dropped by B; a leecher
asking A for a piece beyond the task and a connection opening with garbage are
dropped too. B still completes with a correct file and A keeps serving.

vod_hostile.py NODE"""
import os
import sys
import time

import btwire
from vodlib import Node, Tracker, check, info_hash, main, make_data, same_file, unlimited

NODE = sys.argv[1]
SIZE = 8 * 1024 * 1024 + 100 * 1024  # 33 pieces of 256 KiB
CAP = 1024 * 1024


def hostile(scratch):
    tracker = Tracker(scratch)
    data = os.path.join(scratch.path, "clip.bin")
    make_data(data, SIZE, 13)
    a = Node(scratch, NODE, "a", tracker, ["BTVOD:g_nBTVOD_DEF_MAXUPLOAD_SPEED=%d" % CAP,
                                           "BTVOD:g_nBTVOD_DEF_MAXLANUPLOAD_SPEED=%d" % CAP])
    publisher = a.start(["publish", data, "--name", "target"])
    published = publisher.wait_for(r"publish ([0-9a-f]{40}) (\S+)", 60)
    check(published, "no publish line:\n" + publisher.tail())
    torrent = published.group(2)
    tracker.allow(torrent)
    digest = bytes.fromhex(info_hash(torrent))
    pieces = (SIZE + 262143) // 262144

    seeders = {conduct: btwire.ScriptedSeeder(conduct, digest, pieces)
               for conduct in ("wrong-data", "huge-length", "garbage")}
    for seeder in seeders.values():
        seeder.announce(tracker.port)
    tracker.wait_for_peers(torrent, seeders=4)

    b = Node(scratch, NODE, "b", tracker, unlimited())
    leecher = b.start(["vod", torrent])
    check(leecher.wait_for(r"peers [1-9]", 30), "B found no peer:\n" + leecher.tail())
    check(btwire.request_beyond_the_task(a.port, digest, pieces),
          "A kept a connection that asked for a piece beyond the task")
    check(btwire.garbage_instead_of_handshake(b.port),
          "B kept a connection that opened with garbage")
    status = leecher.wait(120)
    check(status == 0, "B exited with %s:\n%s" % (status, leecher.tail()))
    copies = [os.path.join(root, name) for root, _, names in os.walk(b.home)
              for name in names if name == "clip.bin"]
    check(len(copies) == 1 and same_file(copies[0], data), "B's file is not the published one")
    check(publisher.alive(), "A ended:\n" + publisher.tail())

    wrong = seeders["wrong-data"]
    check(wrong.connections >= 1 and wrong.pieces_sent >= 1,
          "B never used the seeder of wrong data (%d connections, %d pieces)"
          % (wrong.connections, wrong.pieces_sent))
    check(wrong.dropped == wrong.connections,
          "B kept a connection to the seeder of wrong data")
    check(wrong.connections == 1,
          "B connected again to the seeder of wrong data (%d connections)" % wrong.connections)
    for conduct in ("huge-length", "garbage"):
        seeder = seeders[conduct]
        deadline = time.time() + 10
        while seeder.dropped < seeder.connections and time.time() < deadline:
            time.sleep(0.2)
        check(seeder.connections == 1,
              "B connected %d times to the %s seeder" % (seeder.connections, conduct))
        check(seeder.dropped == seeder.connections,
              "B kept a connection to the %s seeder" % conduct)
    for seeder in seeders.values():
        seeder.stop()


if __name__ == "__main__":
    main(hostile)
