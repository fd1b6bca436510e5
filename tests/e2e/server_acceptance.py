#!/usr/bin/env python3
"""A deployment on loopback: opentracker, larkspur-server, a larkspur-node publishing an
indexed RealMedia clip and a second node playing it through the portal.

- The server lists the published program within one contact period and holds its
  torrent (asked for and validated: the portal serves the publisher's very torrent).
- The viewer takes the lkvod:// link from the portal's program list page, fetches the
  torrent from the portal's /torrents/ path and plays (vod_play).
- The usage records of that playback reach the server's database in order:
  vod_want_to_play, then vod_buffer/vod_play, then vod_stop.

server_acceptance.py SERVER NODE MAKE_RM_FIXTURE RMINDEX sqlite|postgresql"""
import os
import sys
import time

from serverlib import Postgres, Server, node_settings, wait_until
from vodlib import Node, check, main, publish_rm_clip, unlimited

SERVER, NODE, MAKE_FIXTURE, RMINDEX, BACKEND = sys.argv[1:6]
CONTACT_PERIOD_MS = 2000
# A contact is due every period; on a loaded machine it may come this much later.
CONTACT_SLACK_S = 4
# The portal rebuilds its pages from the database once a second.
PORTAL_REFRESH_S = 1
CLIP_SECONDS = 20
NAME = "Clip 片"
DEFAULT_CATEGORY = "最新节目"
PLAYBACK_KINDS = ("vod_want_to_play", "vod_buffer", "vod_play", "vod_stop")


def check_playback_order(records, hex_id):
    """The playback records (download records may come between them) in order."""
    kinds = [kind for kind, _ in records if kind in PLAYBACK_KINDS]
    check(kinds and kinds[0] == "vod_want_to_play", "playback records: %s" % kinds)
    check(kinds[-1] == "vod_stop", "playback records: %s" % kinds)
    middle = kinds[1:-1]
    check("vod_play" in middle and set(middle) <= {"vod_buffer", "vod_play"},
          "playback records: %s" % kinds)
    want = next(fields for kind, fields in records if kind == "vod_want_to_play")
    check("hash=" + hex_id in want, "vod_want_to_play names another program: " + want)


def acceptance(scratch):
    check(BACKEND in ("sqlite", "postgresql"), "unknown database " + BACKEND)
    db = Postgres(scratch).create("larkspur") if BACKEND == "postgresql" else None
    server = Server(scratch, SERVER, db)
    settings = node_settings(server, CONTACT_PERIOD_MS)
    # The listing is timed from the publish line on: the tracker is asked later.
    clip = publish_rm_clip(scratch, NODE, MAKE_FIXTURE, RMINDEX, CLIP_SECONDS, name=NAME,
                           sets=settings, wait_for_seeder=False)
    hex_id, torrent, tracker = clip.digest, clip.torrent, clip.tracker

    def held():
        row = [hex_id, "vod", DEFAULT_CATEGORY, NAME, "1", "torrent"]
        return row in server.programs()

    wait_until("the server lists the program with its torrent", held,
               CONTACT_PERIOD_MS / 1000 + CONTACT_SLACK_S)
    check("torrent " + hex_id in server.process.stderr_text(),
          "the server did not report the stored torrent:\n" + server.process.tail())
    with open(torrent, "rb") as made_torrent:
        check(server.fetch("/torrents/%s.torrent" % hex_id) == made_torrent.read(),
              "the portal serves another torrent")

    tracker.wait_for_peers(torrent, seeders=1)
    link = wait_until("the program list page's lkvod:// link to " + hex_id,
                      lambda: server.vod_link(hex_id), PORTAL_REFRESH_S + CONTACT_SLACK_S)
    viewer_node = Node(scratch, NODE, "viewer", tracker, unlimited() + settings)
    viewer = viewer_node.start(["vod", link, "--watch", "--seed"])
    check(viewer.wait_for(r"vod_play", 60), "the viewer did not play:\n" + viewer.tail())
    check(viewer.wait_for(r"vod_complete", 60), "the viewer did not finish:\n" + viewer.tail())
    # The fetched torrent is kept under task_torrent/ (named by the time of the fetch).
    folder = os.path.join(viewer_node.home, "task_torrent")
    kept = [name for name in os.listdir(folder) if name.endswith(".torrent")]
    check(len(kept) == 1, "the link's torrent is not in the viewer's task_torrent/: %s" % kept)
    # Having the whole program, the viewer offers it too.
    wait_until("the server counts the viewer as a second holder",
               lambda: [hex_id, "vod", DEFAULT_CATEGORY, NAME, "2", "torrent"]
               in server.programs(), CONTACT_PERIOD_MS / 1000 + CONTACT_SLACK_S)
    viewer.stop()
    check(viewer.popen.returncode == 0, "the viewer exited with %s:\n%s"
          % (viewer.popen.returncode, viewer.tail()))

    def records_to_stop():
        got = server.records()
        return got if any(kind == "vod_stop" for kind, _ in got) else None

    records = wait_until("the playback's records in the database", records_to_stop,
                         CONTACT_PERIOD_MS / 1000 + CONTACT_SLACK_S)
    check_playback_order(records, hex_id)
    started = time.time()
    server.process.stop()
    check(server.process.popen.returncode == 0 and time.time() - started < 10,
          "the server did not stop cleanly:\n" + server.process.tail())


if __name__ == "__main__":
    main(acceptance)
