#!/usr/bin/env python3
"""The desktop client's pages over a real deployment on loopback: larkspur-server with
its portal, a larkspur-node publishing an indexed .rm clip that the server lists, and
the client pointed at that server (its program list page comes from the portal named
by the update server address). The client's scripted tour (LARKSPUR_PAGES_TOUR):

- activates the first program of the player page's on-demand list, which must be the
  published one, and the player reaches "播放";
- shows the transfers page, which lists the task with the publishing node as its peer;
- saves one picture per page into the folder given on the command line; each is
  checked to be more than a flat screen, and each page's rows are checked for its data;
- shows the server's text advertisement in the strip, and the client's traffic report
  of the download reaches the server's database.

client_pages.py CLIENT SERVER NODE MAKE_FIXTURE RMINDEX PICTURE_FOLDER"""
import os
import re
import sys

from clientlib import Client, client_settings, grey_levels, playing
from serverlib import Server, node_settings, wait_until
from vodlib import check, main, publish_rm_clip

CLIENT, SERVER, NODE, MAKE_FIXTURE, RMINDEX, PICTURES = sys.argv[1:7]
CONTACT_PERIOD_MS = 2000
LISTED_LIMIT_S = 20
# About 1.3 MB sent at most at UPLOAD_CAP bytes/s: the client still downloads from the
# publishing node while the tour shows the transfers page.
CLIP_SECONDS = 45
UPLOAD_CAP = 48 * 1024
NAME = "节目 Pages"
PAGES = ("home", "player", "transfers", "settings")
FIND_LIMIT_S = 60
PLAY_LIMIT_S = 90
TOUR_LIMIT_S = 30
# A page with its texts and lists shows many grey levels; a blank screen one or two.
MIN_GREY_LEVELS = 16
AD_TEXT = "今晚 Pages 首映"
# Downloads are reported every 10 s.
REPORT_LIMIT_S = 25
PUBLISHER_PEER = re.compile(r"127\.0\.0\.1")


def tour_rows(client, page):
    return re.findall(r"(?m)^tour row %s (.*)$" % page, client.process.stderr_text())


def client_pages(scratch):
    server = Server(scratch, SERVER)
    server.command("ad", AD_TEXT)
    clip = publish_rm_clip(scratch, NODE, MAKE_FIXTURE, RMINDEX, CLIP_SECONDS, name=NAME,
                           upload_cap=UPLOAD_CAP, sets=node_settings(server, CONTACT_PERIOD_MS))
    wait_until("the portal's program list names the program",
               lambda: server.vod_link(clip.digest), LISTED_LIMIT_S)

    os.makedirs(PICTURES, exist_ok=True)
    for page in PAGES:
        stale = os.path.join(PICTURES, "client_page_%s.png" % page)
        if os.path.exists(stale):
            os.remove(stale)
    client = Client(scratch, CLIENT,
                    client_settings(clip.tracker.url, clip.tracker.url, server=server), [],
                    tour=PICTURES)

    # (a) the program in the on-demand list, activated, plays
    chosen = client.process.wait_for(r"(?m)^tour plays (.*)$", FIND_LIMIT_S)
    check(chosen, "the on-demand list showed no program within %d s:\n%s"
          % (FIND_LIMIT_S, client.process.tail(30)))
    check(chosen.group(1) == NAME, "the list's first program is %r, not %r"
          % (chosen.group(1), NAME))
    states = client.wait_state(playing, PLAY_LIMIT_S)
    print("player states: %s" % [text for _, text in states])

    # (c) one picture per page, each with its data
    check(client.process.wait_for(r"(?m)^tour done$", TOUR_LIMIT_S),
          "the tour did not end within %d s:\n%s" % (TOUR_LIMIT_S, client.process.tail(30)))
    text = client.process.stderr_text()
    for page in PAGES:
        saved = re.search(r"(?m)^tour page %s (\S+)$" % page, text)
        check(saved, "no picture of the %s page:\n%s" % (page, client.process.tail(30)))
        path = saved.group(1)
        check(os.path.dirname(os.path.abspath(path)) == os.path.abspath(PICTURES) and
              os.path.getsize(path) > 0, "the %s page's picture is missing: %s" % (page, path))
        levels = grey_levels(path)
        print("%s page: %s (%d grey levels)" % (page, path, levels))
        check(levels >= MIN_GREY_LEVELS, "the %s page's picture is nearly flat (%d levels)"
              % (page, levels))
    listed = tour_rows(client, "player")
    print("on-demand list: %s" % listed)
    check(any(NAME in row for row in listed), "the player page's list does not show %r: %s" % (NAME, listed))
    settings = tour_rows(client, "settings")
    check(len(settings) > 0, "the settings page shows no rows")
    strip = re.search(r"(?m)^tour strip (.*)$", text)
    check(strip and strip.group(1) == AD_TEXT, "the strip does not show the server's text: %s"
          % (strip.group(1) if strip else None))

    # (b) the transfers page: the task and its peer
    tasks = tour_rows(client, "transfers")
    peers = tour_rows(client, "peers")
    print("transfers: %s\npeers: %s" % (tasks, peers))
    check(len(tasks) == 1 and NAME in tasks[0],
          "the transfers page does not list the program's task alone: %s" % tasks)
    check(any(PUBLISHER_PEER.search(peer) for peer in peers),
          "the task's peer list does not show the publishing node: %s" % peers)

    # (d) the client reports its download to the deployment's statistics server
    reports = wait_until("the client's download report in the server's database",
                         lambda: [row for row in server.traffic_reports()
                                  if row[0] == "download" and row[1] == NAME and row[2] > 0],
                         REPORT_LIMIT_S)
    print("traffic reports: %s" % reports)

    status = client.terminate()
    check(status == 0, "the client ended with %s after SIGTERM:\n%s"
          % (status, client.process.tail(30)))


if __name__ == "__main__":
    main(client_pages)
