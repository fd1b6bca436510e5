#!/usr/bin/env python3
"""The desktop client plays a program link: a larkspur-node publishes an indexed .rm
clip, a loopback web server holds its torrent, and the client, started on a virtual
display with the lkvod:// link on its command line, shows "缓冲:" states and then
"播放"; a screenshot taken while it plays shows a video area that is not black; on
SIGTERM the client ends by itself with status 0.

client_vod_link.py CLIENT NODE MAKE_FIXTURE RMINDEX SCREENSHOT_PNG"""
import os
import shutil
import sys

from clientlib import Client, playing, WebServer, client_settings, lit_share
from vodlib import check, main, publish_rm_clip

CLIENT, NODE, MAKE_FIXTURE, RMINDEX, SHOT = sys.argv[1:6]
# About 900 KB, sent at most at UPLOAD_CAP bytes/s: the download takes long enough
# that the client waits for its buffer before it plays.
CLIP_SECONDS = 30
UPLOAD_CAP = 48 * 1024
PLAY_LIMIT_S = 90
SHOT_LIMIT_S = 20
MIN_LIT_SHARE = 0.3


def client_vod_link(scratch):
    clip = publish_rm_clip(scratch, NODE, MAKE_FIXTURE, RMINDEX, CLIP_SECONDS,
                           name="Client clip", upload_cap=UPLOAD_CAP)
    web = scratch.sub("web")
    os.makedirs(os.path.join(web, "vod"))
    shutil.copy(clip.torrent, os.path.join(web, "vod", clip.digest + ".torrent"))
    server = WebServer(web)
    try:
        link = "lkvod://127.0.0.1:%d/vod/%s.torrent?name=Client%%20clip" % (server.port,
                                                                            clip.digest)
        client = Client(scratch, CLIENT, client_settings(clip.tracker.url, clip.tracker.url),
                        [link], screenshot=SHOT)
        states = client.wait_state(playing, PLAY_LIMIT_S)
        texts = [text for _, text in states]
        buffering = [i for i, text in enumerate(texts) if text.startswith("缓冲:")]
        check(buffering, "no buffering state before playing: %s" % texts)
        first_playing = next(i for i, text in enumerate(texts) if playing(text))
        check(buffering[0] < first_playing, "playing came before buffering: %s" % texts)
        print("playing %.1f s after the player started" % states[first_playing][0])
        path, area = client.wait_screenshot(SHOT_LIMIT_S)
        print("screenshot: %s (video area %s)" % (path, area))
        lit = lit_share(path, area)
        print("lit share of the video area: %.2f" % lit)
        check(lit > MIN_LIT_SHARE, "the video area is black (lit share %.2f)" % lit)
        print("player states: %s" % texts)
        status = client.terminate()
        check(status == 0, "the client ended with %s after SIGTERM:\n%s"
              % (status, client.process.tail(30)))
    finally:
        server.close()


if __name__ == "__main__":
    main(client_vod_link)
