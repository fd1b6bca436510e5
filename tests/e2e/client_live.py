#!/usr/bin/env python3
"""The desktop client plays a live channel: VLC serves a generated ASF file as the
origin, a larkspur-node live-source relays it as a channel on a loopback tracker, and
the client, started on a virtual display with the channel's lklive:// link on its
command line, reaches "播放" (its player opens the local stream through the mmsh
mapping); on SIGTERM it ends by itself with status 0.

client_live.py CLIENT NODE SCREENSHOT_PNG"""
import os
import re
import signal
import subprocess
import sys

from clientlib import Client, playing, client_settings, lit_share
from vodlib import Node, Tracker, check, free_port, main, require

CLIENT, NODE, SHOT = sys.argv[1:4]
MEDIA_SECONDS = 30
LINK_LIMIT_S = 60
# The client plays once its window of the channel is full; the window fills at the
# stream's pace, about 90 s here.
PLAY_LIMIT_S = 150
SHOT_LIMIT_S = 20
MIN_LIT_SHARE = 0.3


def make_live_media(path):
    require("ffmpeg")
    made = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc=size=320x240:rate=10", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=22050", "-t", str(MEDIA_SECONDS),
                           "-c:v", "wmv2", "-b:v", "200k", "-c:a", "wmav2", "-b:a", "32k",
                           "-f", "asf", path], capture_output=True, text=True, timeout=120)
    check(made.returncode == 0, "the live sample was not made: " + made.stderr)
    os.chmod(path, 0o644)


def start_origin(scratch, media, port):
    """VLC looping the file as an MMS-over-HTTP origin; as root it runs as nobody,
    since VLC refuses to run as root."""
    require("cvlc")
    home = scratch.sub("vlc-home")
    os.chmod(home, 0o777)
    vlc = ["cvlc", "-I", "dummy", "--loop", media, "--sout",
           "#std{access=mmsh,mux=asfh,dst=127.0.0.1:%d/live}" % port, "--sout-keep"]
    env = ["env", "HOME=" + home]
    if os.getuid() == 0:
        return scratch.start("vlc", ["runuser", "-u", "nobody", "--"] + env + vlc)
    return scratch.start("vlc", env + vlc)


def allow_id(tracker, hex_id):
    with open(tracker.whitelist, "a") as whitelist:
        whitelist.write(hex_id + "\n")
    tracker.process.popen.send_signal(signal.SIGHUP)


def channel_link(process):
    link = process.wait_for(r"(?m)^(lklive://.+)$", LINK_LIMIT_S, stream="out")
    check(link, "the live channel did not start:\n" + process.tail())
    return link.group(1)


def client_live(scratch):
    media = os.path.join(scratch.sub("media"), "live.wmv")
    make_live_media(media)
    origin_port = free_port()
    start_origin(scratch, media, origin_port)
    tracker = Tracker(scratch)
    live_tracker = "http://127.0.0.1:%d" % tracker.port
    source = Node(scratch, NODE, "source", tracker)
    command = ["live-source", "--origin", "http://127.0.0.1:%d/live" % origin_port, "--tracker",
               live_tracker, "--name", "Client-live"]
    link = channel_link(source.start(command))
    # Debian's opentracker serves only the ids of its whitelist, and the channel's id
    # (the hexadecimal part of its link) is known once the source has the origin's
    # header, after the source's first announce was refused: the source is started
    # again with the id allowed, so that its first announce counts (the same origin
    # gives the same id).
    channel = re.match(r"lklive://([0-9a-f]{40})/", link)
    check(channel, "no channel id in the link " + link)
    allow_id(tracker, channel.group(1))
    source.process.stop()
    again = channel_link(source.start(command, run=1))
    check(again == link, "the channel changed its link: %s, then %s" % (link, again))
    print("channel link: " + link)
    client = Client(scratch, CLIENT, client_settings(tracker.url, live_tracker), [link],
                    screenshot=SHOT)
    states = client.wait_state(playing, PLAY_LIMIT_S)
    print("player states: %s" % [text for _, text in states])
    print("playing %.1f s after the player started"
          % next(seconds for seconds, text in states if playing(text)))
    path, area = client.wait_screenshot(SHOT_LIMIT_S)
    print("screenshot: %s (video area %s)" % (path, area))
    lit = lit_share(path, area)
    print("lit share of the video area: %.2f" % lit)
    check(lit > MIN_LIT_SHARE, "the video area is black (lit share %.2f)" % lit)
    status = client.terminate()
    check(status == 0, "the client ended with %s after SIGTERM:\n%s"
          % (status, client.process.tail(30)))


if __name__ == "__main__":
    main(client_live)
