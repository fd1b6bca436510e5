#!/usr/bin/env python3
"""Video-on-demand benchmarks against aria2c, all on loopback through opentracker:

1. bulk: a 200 MiB torrent from one python3-libtorrent seeder capped at 4 MiB/s,
   downloaded by larkspur-node (limits lifted) and by aria2c one after the other;
   the time ratio ours/aria2c (goal <= 1.05).
2. uncapped: the same seeder without a cap; MB/s of each and CPU seconds per GiB
   of each child (goal: ours <= 1.5 x aria2c's CPU per GiB).
3. start-up: an indexed RealMedia file of 5 minutes at about 500 kbit/s seeded at
   150 KiB/s; seconds from start to "vod_play" with --watch, against the limit (the
   first torrent piece, the index region and 20 s of media at 150 KiB/s) and against
   aria2c with --bt-prioritize-piece=head,tail fetching the same bytes.

vod_bench.py NODE MAKE_RM_FIXTURE RMINDEX [bulk|uncapped|startup]..."""
import json
import os
import re
import struct
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from vodlib import (Node, Scratch, TestFailure, Tracker, aria2_argv, check, free_port,  # noqa: E402
                    lt_argv, make_data, make_torrent, require, require_libtorrent, same_file,
                    unlimited)

NODE, MAKE_FIXTURE, RMINDEX = sys.argv[1], sys.argv[2], sys.argv[3]
MiB = 1024 * 1024
BULK_SIZE = 200 * MiB


class Timed:
    """A child process timed from start to exit, with its own CPU time."""

    def __init__(self, argv, out_path):
        self.out = open(out_path, "wb")
        self.started = time.time()
        self.popen = subprocess.Popen(argv, stdout=self.out, stderr=subprocess.STDOUT,
                                      stdin=subprocess.DEVNULL)
        self.seconds = None
        self.cpu = None
        self.status = None

    def wait(self, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            pid, status, usage = os.wait4(self.popen.pid, os.WNOHANG)
            if pid:
                self.seconds = time.time() - self.started
                self.cpu = usage.ru_utime + usage.ru_stime
                self.status = os.waitstatus_to_exitcode(status)
                self.popen.returncode = self.status
                self.out.close()
                return self.status
            time.sleep(0.02)
        self.popen.kill()
        self.popen.wait()
        self.out.close()
        raise TestFailure("%s did not finish in %d s" % (self.popen.args[0], timeout))


def downloaded(home, name):
    for root, _, names in os.walk(home):
        if name in names:
            return os.path.join(root, name)
    return None


def bulk_run(scratch, upload_cap, label):
    tracker = Tracker(scratch)
    seed_dir = scratch.sub("seed-" + label)
    data = os.path.join(seed_dir, "bulk.bin")
    make_data(data, BULK_SIZE, 21)
    torrent = make_torrent(data, tracker.url, os.path.join(scratch.path, label + ".torrent"))
    tracker.allow(torrent)
    scratch.start("seeder-" + label, lt_argv("seed", torrent, seed_dir, free_port(),
                                             upload_limit=upload_cap, timeout=3600))
    tracker.wait_for_peers(torrent, seeders=1)

    node = Node(scratch, NODE, "node-" + label, tracker, unlimited())
    ours = Timed(node.argv(["vod", torrent]), os.path.join(scratch.path, "node-%s.log" % label))
    check(ours.wait(900) == 0, "larkspur-node failed")
    copy = downloaded(node.home, "bulk.bin")
    check(copy and same_file(copy, data), "larkspur-node's copy differs")

    aria_dir = scratch.sub("aria-" + label)
    theirs = Timed(aria2_argv(free_port(), aria_dir, torrent, seed=False),
                   os.path.join(scratch.path, "aria-%s.log" % label))
    check(theirs.wait(900) == 0, "aria2c failed")
    check(same_file(os.path.join(aria_dir, "bulk.bin"), data), "aria2c's copy differs")
    return ours, theirs


def bulk(scratch):
    ours, theirs = bulk_run(scratch, 4 * MiB, "capped")
    print("bulk 200 MiB from a seeder capped at 4 MiB/s: larkspur-node %.1f s, aria2c %.1f s, "
          "ratio %.3f (goal <= 1.05)" % (ours.seconds, theirs.seconds,
                                         ours.seconds / theirs.seconds))


def uncapped(scratch):
    ours, theirs = bulk_run(scratch, 0, "uncapped")
    gib = BULK_SIZE / (1024.0 ** 3)
    print("uncapped 200 MiB: larkspur-node %.1f MB/s, aria2c %.1f MB/s" %
          (BULK_SIZE / 1e6 / ours.seconds, BULK_SIZE / 1e6 / theirs.seconds))
    print("CPU per GiB: larkspur-node %.2f s, aria2c %.2f s, ratio %.2f (goal <= 1.5)" %
          (ours.cpu / gib, theirs.cpu / gib, ours.cpu / max(theirs.cpu, 1e-6)))


def rm_layout(path):
    """(index offset, average bit rate) from the file's PROP header."""
    data = open(path, "rb").read(4096)
    prop = data.index(b"PROP")
    avg_bit_rate = struct.unpack(">I", data[prop + 14:prop + 18])[0]
    index_offset = struct.unpack(">I", data[prop + 38:prop + 42])[0]
    return index_offset, avg_bit_rate


def aria2_pieces(port):
    request = json.dumps({"jsonrpc": "2.0", "id": "1", "method": "aria2.tellActive",
                          "params": [["bitfield", "numPieces"]]}).encode()
    try:
        reply = urllib.request.urlopen("http://127.0.0.1:%d/jsonrpc" % port, request, timeout=2)
        active = json.loads(reply.read())["result"]
    except (OSError, ValueError, KeyError):
        return None
    if not active or "bitfield" not in active[0]:
        return None
    bits = bin(int(active[0]["bitfield"], 16))[2:].zfill(len(active[0]["bitfield"]) * 4)
    return [b == "1" for b in bits]


def startup(scratch):
    rate = 150 * 1024
    media_dir = scratch.sub("media")
    media = os.path.join(media_dir, "clip.rm")
    made = subprocess.run([MAKE_FIXTURE, media, "300", RMINDEX, "430"], capture_output=True,
                          text=True, timeout=600)
    check(made.returncode == 0, "the fixture was not made: " + made.stderr)
    size = os.path.getsize(media)
    index_offset, avg_bit_rate = rm_layout(media)
    tracker = Tracker(scratch)
    piece = 262144
    torrent = make_torrent(media, tracker.url, os.path.join(scratch.path, "clip.torrent"))
    tracker.allow(torrent)
    scratch.start("seeder", lt_argv("seed", torrent, media_dir, free_port(), upload_limit=rate,
                                    timeout=3600))
    tracker.wait_for_peers(torrent, seeders=1)
    head_bytes = piece + 20 * avg_bit_rate // 8
    limit = (piece + (size - index_offset) + 20 * avg_bit_rate / 8) / rate

    node = Node(scratch, NODE, "node", tracker, unlimited())
    started = time.time()
    viewer = node.start(["vod", torrent, "--watch"])
    played = viewer.wait_for(r"vod_play", 300)
    check(played, "no vod_play:\n" + viewer.tail())
    ours = time.time() - started
    viewer.stop()

    # aria2c: the time until the same bytes (first piece and 20 s of media, and the
    # index region) are complete, watched through its RPC interface.
    rpc = free_port()
    aria_dir = scratch.sub("aria")
    argv = aria2_argv(free_port(), aria_dir, torrent, seed=False)
    argv = argv[:-1] + ["--bt-prioritize-piece=head,tail", "--enable-rpc=true",
                        "--rpc-listen-port=%d" % rpc, "--rpc-listen-all=false", argv[-1]]
    needed = set(range(0, (head_bytes + piece - 1) // piece))
    needed |= set(range(index_offset // piece, (size + piece - 1) // piece))
    started = time.time()
    aria = scratch.start("aria2c", argv)
    theirs = None
    while time.time() - started < 300 and aria.alive():
        have = aria2_pieces(rpc)
        if have and all(p < len(have) and have[p] for p in needed):
            theirs = time.time() - started
            break
        time.sleep(0.1)
    aria.stop()
    check(theirs is not None, "aria2c never had the bytes")
    print("start-up to vod_play (5 min at %d kbit/s, seeded at 150 KiB/s): %.1f s; limit %.1f s, "
          "ratio %.2f (goal <= 2.0); aria2c head,tail %.1f s, ratio %.2f (goal < 1)" %
          (avg_bit_rate // 1000, ours, limit, ours / limit, theirs, ours / theirs))


def main():
    for tool in ("opentracker", "aria2c", "mktorrent", "ffmpeg"):
        require(tool)
    require_libtorrent()
    wanted = sys.argv[4:] or ["bulk", "uncapped", "startup"]
    status = 0
    for name in wanted:
        scratch = Scratch("bench-" + name)
        try:
            globals()[name](scratch)
            scratch.close()
        except TestFailure as failure:
            print("%s: FAILED: %s (files kept in %s)" % (name, failure, scratch.path))
            scratch.close(keep=True)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
