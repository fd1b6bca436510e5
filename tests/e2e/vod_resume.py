#!/usr/bin/env python3
"""Resume: node B is killed with SIGKILL (or stopped with SIGTERM) in the middle of a
download from a capped libtorrent seeder, then started again on the same data folder.
It resumes from its saved state, losing less than 2 s of progress, and completes with
a correct file. A SIGTERM stop exits 0 and keeps the one task torrent it restores.

vod_resume.py NODE [kill|term]"""
import os
import re
import sys
import time

from vodlib import (Node, Tracker, check, free_port, lt_argv, main, make_data, make_torrent,
                    require, require_libtorrent, same_file, unlimited)

NODE = sys.argv[1]
STOP = sys.argv[2] if len(sys.argv) > 2 else "kill"
SIZE = 20 * 1024 * 1024 + 300 * 1024
CAP = 1024 * 1024
STATUS = re.compile(r"\[\s*([0-9.]+)\] vod\s+([0-9.]+)%")


def progress_lines(process):
    return [(float(t), float(p)) for t, p in STATUS.findall(process.stderr_text())]


def resume(scratch):
    require("mktorrent")
    require_libtorrent()
    tracker = Tracker(scratch)
    seed_dir = scratch.sub("seed")
    data = os.path.join(seed_dir, "movie.bin")
    make_data(data, SIZE, 14)
    torrent = make_torrent(data, tracker.url, os.path.join(scratch.path, "t.torrent"))
    tracker.allow(torrent)
    scratch.start("seeder", lt_argv("seed", torrent, seed_dir, free_port(), upload_limit=CAP))
    tracker.wait_for_peers(torrent, seeders=1)

    b = Node(scratch, NODE, "b", tracker, unlimited())
    first = b.start(["vod", torrent], run=0)
    deadline = time.time() + 90
    while time.time() < deadline:
        lines = progress_lines(first)
        if lines and lines[-1][1] >= 40.0:
            break
        check(first.alive(), "B ended early:\n" + first.tail())
        time.sleep(0.05)
    if STOP == "term":
        first.stop()
        check(first.wait(60) == 0, "B did not stop cleanly on SIGTERM:\n" + first.tail())
    else:
        first.kill9()
    lines = progress_lines(first)
    check(lines and lines[-1][1] >= 40.0, "B did not reach 40 %%:\n" + first.tail())
    # The download rate from the progress lines from 10 % on.
    start = next(line for line in lines if line[1] >= 10.0)
    killed_at = lines[-1][1]
    rate = (killed_at - start[1]) / max(lines[-1][0] - start[0], 0.1)  # percent per second

    second = b.start(["vod", torrent], run=1)
    resumed = second.wait_for(r"vod\s+([0-9.]+)%", 30)
    check(resumed, "no progress line after the restart:\n" + second.tail())
    lost = killed_at - float(resumed.group(1))
    # The store saves a task at most every 2 s and counts whole torrent pieces; the
    # last status line may be up to a poll late.
    piece_seconds = 100.0 * 262144 / SIZE / rate
    check(lost / rate < 2.0 + piece_seconds + 0.2,
          "the restart lost %.1f %% of progress, %.2f s at %.2f %%/s" % (lost, lost / rate, rate))
    print("progress lost at the restart: %.2f s" % (lost / rate))
    status = second.wait(120)
    check(status == 0, "the resumed B exited with %s:\n%s" % (status, second.tail()))
    kept = os.listdir(os.path.join(b.home, "task_torrent"))
    check(len(kept) == 1, "task_torrent/ holds %s, not the one task" % kept)
    copies = [os.path.join(root, name) for root, _, names in os.walk(b.home)
              for name in names if name == "movie.bin"]
    check(len(copies) == 1 and same_file(copies[0], data), "B's file differs from the seeded one")


if __name__ == "__main__":
    main(resume)
