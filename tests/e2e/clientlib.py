"""Test equipment for the desktop client end to end: the client on a virtual display
(xvfb-run) with its settings, data and runtime folders in the scratch folder, its
player's state read from the "player state" lines on its standard error, its
screenshot hook, a loopback web server for torrents, and the check that the video
area of a screenshot is not black. Every wait is bounded."""
import functools
import http.server
import os
import re
import signal
import subprocess
import threading
import time
import urllib.parse

from vodlib import check, free_port, require

STATE_LINE = re.compile(r"(?m)^\[\s*([0-9.]+)\] player state (.*)$")
SHOT_LINE = re.compile(r"(?m)^screenshot (\S+) video (\d+) (\d+) (\d+) (\d+)$")
STOP_LIMIT_S = 20


def playing(state):
    """The player plays: its line starts with "播放" (the bridge may add the speed)."""
    return state.startswith("播放")


class AbsoluteUrlHandler(http.server.SimpleHTTPRequestHandler):
    """Serves files also for requests that name an absolute URL, as the client's
    fetcher sends them."""

    def translate_path(self, path):
        return super().translate_path(urllib.parse.urlsplit(path).path)

    def log_message(self, *args):
        pass


class WebServer:
    """A web server on a free loopback port holding the files of `folder`."""

    def __init__(self, folder):
        handler = functools.partial(AbsoluteUrlHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.server.server_port
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(10)


def _children(parent):
    """Ids of the processes whose parent is `parent`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                # The parent is the second field after the command name in brackets.
                fields = stat.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == parent:
                found.append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return found


class Client:
    """The larkspur client on a virtual display of its own. `settings` are lines of
    the [Settings] group of its settings file."""

    def __init__(self, scratch, binary, settings, arguments, screenshot=None, tour=None):
        require("xvfb-run")
        require("xauth")
        self.binary = binary
        self.folder = scratch.sub("client")
        config = os.path.join(self.folder, "config", "Larkspur")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "Larkspur.conf"), "w") as conf:
            conf.write("[Settings]\n" + "".join(line + "\n" for line in settings))
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ)
        env.update({
            "HOME": self.folder,
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_DATA_HOME": os.path.join(self.folder, "share"),
            "XDG_RUNTIME_DIR": runtime,
            "LARKSPUR_HOME": os.path.join(self.folder, "data"),
            "LC_ALL": "C.UTF-8",
        })
        env.pop("QT_QPA_PLATFORM", None)
        if screenshot:
            env["LARKSPUR_PLAYING_SCREENSHOT"] = screenshot
        if tour:
            # The client's scripted walk through its pages, pictures into this folder.
            env["LARKSPUR_PAGES_TOUR"] = tour
        self.process = scratch.start("client", ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24",
                                                binary] + arguments, env=env)

    def states(self):
        """The player's states in the order the client printed them, as (seconds since
        the player started, text)."""
        return [(float(match.group(1)), match.group(2))
                for match in STATE_LINE.finditer(self.process.stderr_text())]

    def wait_state(self, wanted, timeout):
        """Waits until a state line satisfies `wanted(text)`; the states seen by then."""
        deadline = time.time() + timeout
        while True:
            seen = self.states()
            if any(wanted(text) for _, text in seen):
                return seen
            check(self.process.alive(), "the client ended early:\n" + self.process.tail(30))
            check(time.time() < deadline, "no such player state within %d s; states: %s\n%s"
                  % (timeout, seen, self.process.tail(30)))
            time.sleep(0.2)

    def wait_screenshot(self, timeout):
        """(path, (x, y, w, h) of the video area) once the client saved its picture."""
        match = self.process.wait_for(SHOT_LINE.pattern, timeout)
        check(match, "no screenshot within %d s:\n%s" % (timeout, self.process.tail(30)))
        return match.group(1), tuple(int(match.group(i)) for i in range(2, 6))

    def client_pid(self):
        """The client's own process (a child of xvfb-run)."""
        deadline = time.time() + 10
        while time.time() < deadline:
            for pid in _children(self.process.popen.pid):
                try:
                    if os.readlink("/proc/%d/exe" % pid) == os.path.realpath(self.binary):
                        return pid
                except OSError:
                    pass
            time.sleep(0.1)
        return None

    def terminate(self):
        """SIGTERM to the client; its exit status (None when it did not end in time)."""
        pid = self.client_pid()
        check(pid is not None, "the client process was not found")
        os.kill(pid, signal.SIGTERM)
        return self.process.wait(STOP_LIMIT_S)


def _grey_pixels(png, video_filter, count):
    """The PNG's pixels after `video_filter`, one grey byte each; `count` expected."""
    require("ffmpeg")
    raw = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", png, "-vf", video_filter,
                          "-f", "rawvideo", "-pix_fmt", "gray", "-"], capture_output=True,
                         timeout=60)
    check(raw.returncode == 0 and len(raw.stdout) == count,
          "the screenshot could not be read: %s" % raw.stderr.decode("utf-8", "replace"))
    return raw.stdout


def lit_share(png, area):
    """The share of pixels of `area` (x, y, w, h) in the PNG that are not near black."""
    x, y, w, h = area
    check(w >= 64 and h >= 64, "video area too small: %s" % (area,))
    pixels = _grey_pixels(png, "crop=%d:%d:%d:%d" % (w, h, x, y), w * h)
    return sum(1 for value in pixels if value > 48) / float(w * h)


def grey_levels(png):
    """How many grey levels the picture has, scaled to 320x200: a page with text and
    lists has many, a blank or one-colour screen very few."""
    return len(set(_grey_pixels(png, "scale=320:200", 320 * 200)))


def client_settings(tracker_url, live_tracker_url, server=None):
    """Settings that keep the client on loopback: its own port, the test's trackers,
    and the deployment `server` (a serverlib.Server: its program server and, through
    the update server address, its portal with the program list page); without one,
    a port where nothing listens."""
    settings = ["LocalIP=127.0.0.1", "ListenPort=%d" % free_port(), "ProgServAddr=127.0.0.1",
                "ProgServPort=%d" % (server.prog_port if server else free_port()),
                "LocalTracker=" + tracker_url, "LiveTracker=" + live_tracker_url]
    if server:
        settings.append("UpdateSvrUrl=" + server.url("/download/update_info.php"))
    return settings
