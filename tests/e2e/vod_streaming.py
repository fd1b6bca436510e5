#!/usr/bin/env python3
"""Node to node streaming: node A publishes an indexed RealMedia fixture of three
minutes with its upload capped, node B downloads it with --watch. B plays before the
download completes, and the first pieces B asks for are the file's first torrent
piece and its index region.

vod_streaming.py NODE MAKE_RM_FIXTURE RMINDEX"""
import os
import re
import struct
import subprocess
import sys

from vodlib import Node, check, main, publish_rm_clip, unlimited

NODE, MAKE_FIXTURE, RMINDEX = sys.argv[1], sys.argv[2], sys.argv[3]
UPLOAD_CAP = 150 * 1024
VOD_PIECE = 8192


def index_offset(path):
    """The RealMedia index offset from the file's PROP header."""
    data = open(path, "rb").read(4096)
    prop = data.index(b"PROP")
    return struct.unpack(">I", data[prop + 38:prop + 42])[0]


def piece_length(node_binary, torrent):
    info = subprocess.run([node_binary, "info", torrent], capture_output=True, text=True,
                          timeout=30).stdout
    return int(re.search(r"piece length: (\d+)", info).group(1))


def streaming(scratch):
    clip = publish_rm_clip(scratch, NODE, MAKE_FIXTURE, RMINDEX, 180, upload_cap=UPLOAD_CAP)
    media, torrent, tracker = clip.media, clip.torrent, clip.tracker
    size = os.path.getsize(media)

    b = Node(scratch, NODE, "b", tracker, unlimited())
    viewer = b.start(["vod", torrent, "--watch"])
    status = viewer.wait(180)
    check(status == 0, "vod --watch exited with %s:\n%s" % (status, viewer.tail()))
    log = viewer.stderr_text()
    times = {}
    for event in ("vod_start", "vod_play", "vod_complete"):
        found = re.search(r"\[\s*([0-9.]+)\] %s" % event, log)
        check(found, "no %s line:\n%s" % (event, viewer.tail()))
        times[event] = float(found.group(1))
    lasted = times["vod_complete"] - times["vod_start"]
    check(lasted > 20, "the download took only %.1f s: the cap did not hold" % lasted)
    check(times["vod_play"] < times["vod_complete"] - 5,
          "vod_play at %.1f s, completion at %.1f s" % (times["vod_play"], times["vod_complete"]))

    d = piece_length(NODE, torrent) // VOD_PIECE
    end = (size + VOD_PIECE - 1) // VOD_PIECE
    first_piece = set(range(0, d))
    index_region = set(range(index_offset(media) // VOD_PIECE, end))
    # Until the header is read, the tail is the last three torrent pieces; the urgent
    # requests cover whole bytes of the piece bitmap (8 VOD pieces each).
    tail_from = min(max(0, end - 3 * d), min(index_region)) // 8 * 8
    allowed = first_piece | set(range(tail_from, end))
    wanted = first_piece | index_region
    requests = [int(n) for n in re.findall(r"sending request : (\d+),", viewer.stdout_text())]
    check(requests, "B sent no requests")
    asked = set()
    for position, piece in enumerate(requests):
        if wanted <= asked:
            break
        check(piece in allowed, "request %d was for piece %d, outside the first torrent piece "
              "(0-%d) and the index region (%d-%d)" % (position, piece, d - 1,
                                                       min(index_region), end - 1))
        asked.add(piece)
    check(wanted <= asked, "the first piece and the index region were never all asked for")


if __name__ == "__main__":
    main(streaming)
