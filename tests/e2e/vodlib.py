"""Test equipment of the video-on-demand end-to-end tests: a scratch folder, free
loopback ports, opentracker with a whitelist, torrents made by mktorrent, aria2c and
python3-libtorrent peers, and larkspur-node itself. Every process is started on
127.0.0.1 by the test and stopped by it; every wait is bounded."""
import hashlib
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LT_PEER = os.path.join(HERE, "lt_peer.py")
# python3-libtorrent belongs to Debian's interpreter.
LT_PYTHON = "/usr/bin/python3"


class TestFailure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def require(program):
    if shutil.which(program) is None:
        raise TestFailure("%s is not installed: run bash scripts/deps" % program)


def require_libtorrent():
    probe = subprocess.run([LT_PYTHON, "-c", "import libtorrent"], capture_output=True)
    check(probe.returncode == 0,
          "python3-libtorrent is not installed for %s: run bash scripts/deps" % LT_PYTHON)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_data(path, size, seed):
    rng = random.Random(seed)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            chunk = min(left, 1 << 20)
            f.write(rng.randbytes(chunk))
            left -= chunk


def same_file(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def _bdecode_end(data, at):
    """The index after the bencoded value that starts at `at`."""
    c = data[at:at + 1]
    if c == b"i":
        return data.index(b"e", at) + 1
    if c in (b"l", b"d"):
        at += 1
        while data[at:at + 1] != b"e":
            at = _bdecode_end(data, at)
        return at + 1
    colon = data.index(b":", at)
    return colon + 1 + int(data[at:colon])


def info_hash(torrent_path):
    data = open(torrent_path, "rb").read()
    at = data.index(b"4:info") + len(b"4:info")
    return hashlib.sha1(data[at:_bdecode_end(data, at)]).hexdigest()


def make_torrent(data_path, tracker_url, out, piece_log2=18):
    subprocess.run(["mktorrent", "-l", str(piece_log2), "-a", tracker_url, "-o", out,
                    data_path], check=True, timeout=120,
                   stdout=subprocess.DEVNULL)
    return out


class Scratch:
    def __init__(self, name):
        self.path = tempfile.mkdtemp(prefix="larkspur-%s-" % name)
        os.chmod(self.path, 0o755)
        self.processes = []

    def sub(self, name):
        path = os.path.join(self.path, name)
        os.makedirs(path, exist_ok=True)
        return path

    def start(self, name, argv, **kwargs):
        process = Process(self, name, argv, **kwargs)
        self.processes.append(process)
        return process

    def close(self, keep=False):
        for process in reversed(self.processes):
            process.stop()
        if not keep:
            shutil.rmtree(self.path, ignore_errors=True)


class Process:
    """A child process with its standard output and error in files of the scratch folder."""

    def __init__(self, scratch, name, argv, env=None):
        self.name = name
        self.out_path = os.path.join(scratch.path, name + ".out")
        self.err_path = os.path.join(scratch.path, name + ".err")
        self.out = open(self.out_path, "wb")
        self.err = open(self.err_path, "wb")
        self.started = time.time()
        self.popen = subprocess.Popen(argv, stdout=self.out, stderr=self.err,
                                      stdin=subprocess.DEVNULL, env=env)

    def alive(self):
        return self.popen.poll() is None

    def wait(self, timeout):
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self, sig=signal.SIGTERM):
        if self.alive():
            self.popen.send_signal(sig)
            if self.wait(10) is None:
                self.popen.kill()
                self.popen.wait(10)
        self.out.close()
        self.err.close()

    def kill9(self):
        self.popen.kill()
        self.popen.wait(10)

    def stderr_text(self):
        return open(self.err_path, "rb").read().decode("utf-8", "replace")

    def stdout_text(self):
        return open(self.out_path, "rb").read().decode("utf-8", "replace")

    def wait_for(self, pattern, timeout, stream="err"):
        """The first match of the pattern in the stream, waiting up to `timeout` s."""
        deadline = time.time() + timeout
        regex = re.compile(pattern)
        while True:
            text = self.stderr_text() if stream == "err" else self.stdout_text()
            match = regex.search(text)
            if match:
                return match
            if not self.alive() or time.time() > deadline:
                return None
            time.sleep(0.2)

    def tail(self, lines=15):
        return "\n".join(self.stderr_text().splitlines()[-lines:])


class Tracker:
    """opentracker on a free loopback port; Debian builds it whitelist-only."""

    def __init__(self, scratch):
        require("opentracker")
        self.dir = scratch.sub("tracker")
        os.chmod(self.dir, 0o755)
        self.whitelist = os.path.join(self.dir, "whitelist.txt")
        open(self.whitelist, "w").close()
        os.chmod(self.whitelist, 0o644)
        self.port = free_port()
        self.url = "http://127.0.0.1:%d/announce" % self.port
        self.process = scratch.start("opentracker", [
            "opentracker", "-i", "127.0.0.1", "-p", str(self.port), "-P", str(self.port),
            "-d", self.dir, "-w", "whitelist.txt"])
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.1)
        raise TestFailure("opentracker did not start: " + self.process.tail())

    def allow(self, torrent_path):
        with open(self.whitelist, "a") as f:
            f.write(info_hash(torrent_path) + "\n")
        self.process.popen.send_signal(signal.SIGHUP)
        time.sleep(0.3)


    def counts(self, torrent_path):
        """(seeders, leechers) the tracker knows for the torrent."""
        import urllib.parse
        import urllib.request
        digest = bytes.fromhex(info_hash(torrent_path))
        url = "http://127.0.0.1:%d/scrape?info_hash=%s" % (self.port,
                                                           urllib.parse.quote_from_bytes(digest))
        try:
            body = urllib.request.urlopen(url, timeout=5).read()
        except OSError:
            return 0, 0
        complete = re.search(rb"8:completei(\d+)e", body)
        incomplete = re.search(rb"10:incompletei(\d+)e", body)
        return (int(complete.group(1)) if complete else 0,
                int(incomplete.group(1)) if incomplete else 0)

    def wait_for_peers(self, torrent_path, seeders=0, leechers=0, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            have = self.counts(torrent_path)
            if have[0] >= seeders and have[1] >= leechers:
                return
            time.sleep(0.3)
        raise TestFailure("the tracker did not learn of %d seeder(s) and %d leecher(s)"
                          % (seeders, leechers))


class Node:
    """larkspur-node with its own data folder and port, announcing to the test tracker."""

    def __init__(self, scratch, binary, name, tracker, sets=()):
        self.scratch = scratch
        self.binary = binary
        self.name = name
        self.home = scratch.sub(name)
        self.port = free_port()
        self.tracker = tracker
        self.sets = list(sets)
        self.process = None

    def argv(self, command):
        argv = [self.binary, "--home", self.home, "--port", str(self.port),
                "--set", "MAIN:g_sLOCAL_IP=127.0.0.1",
                "--set", "TRACKER:g_sDEF_LOCAL_TRACKER_ADDR=" + self.tracker.url,
                "--set", "TRACKER:g_nDEF_TRACKER_REQUEST_PERIOD=3000"]
        for key_value in self.sets:
            argv += ["--set", key_value]
        return argv + command

    def start(self, command, run=0):
        self.process = self.scratch.start("%s-%d" % (self.name, run), self.argv(command))
        return self.process


class PublishedClip:
    """An indexed RealMedia clip published by a larkspur-node, with its tracker."""

    def __init__(self, media, tracker, node, process, digest, torrent):
        self.media = media
        self.tracker = tracker
        self.node = node
        self.process = process
        self.digest = digest
        self.torrent = torrent


def make_rm_clip(make_fixture, rmindex, path, seconds):
    """An indexed RealMedia clip of `seconds` made by make-rm-fixture (with ffmpeg)."""
    require("ffmpeg")
    made = subprocess.run([make_fixture, path, str(seconds), rmindex], capture_output=True,
                          text=True, timeout=300)
    check(made.returncode == 0, "the clip was not made: " + made.stderr)
    return path


def publish_rm_clip(scratch, node_binary, make_fixture, rmindex, seconds, name="stream",
                    upload_cap=None, sets=(), wait_for_seeder=True):
    """Makes the clip, starts the tracker and a node "a" publishing the clip (its upload
    capped to `upload_cap` bytes/s when given), reads the node's publish line and puts
    the torrent on the tracker's whitelist; with `wait_for_seeder`, also waits until the
    tracker lists the node as a seeder."""
    media = make_rm_clip(make_fixture, rmindex, os.path.join(scratch.path, "clip.rm"), seconds)
    tracker = Tracker(scratch)
    settings = list(sets)
    if upload_cap is not None:
        settings += ["BTVOD:g_nBTVOD_DEF_MAXUPLOAD_SPEED=%d" % upload_cap,
                     "BTVOD:g_nBTVOD_DEF_MAXLANUPLOAD_SPEED=%d" % upload_cap]
    node = Node(scratch, node_binary, "a", tracker, settings)
    process = node.start(["publish", media, "--name", name])
    published = process.wait_for(r"publish ([0-9a-f]{40}) (\S+)", 60)
    check(published, "no publish line:\n" + process.tail())
    torrent = published.group(2)
    tracker.allow(torrent)
    if wait_for_seeder:
        tracker.wait_for_peers(torrent, seeders=1)
    return PublishedClip(media, tracker, node, process, published.group(1), torrent)


def unlimited():
    """The settings that lift the node's speed limits."""
    return ["BTVOD:g_nBTVOD_DEF_MAXDOWNLOAD_SPEED=0", "BTVOD:g_nBTVOD_DEF_MAXUPLOAD_SPEED=0",
            "BTVOD:g_nBTVOD_DEF_MAXLANUPLOAD_SPEED=0"]


def aria2_argv(port, directory, torrent, seed):
    argv = ["aria2c", "--dir", directory, "--listen-port", str(port),
            "--enable-dht=false", "--enable-dht6=false", "--bt-enable-lpd=false",
            "--enable-peer-exchange=false", "--disable-ipv6=true",
            "--bt-tracker-interval=3", "--summary-interval=0", "--console-log-level=warn",
            "--file-allocation=none", "--allow-overwrite=true", "--auto-file-renaming=false",
            "--bt-stop-timeout=0"]
    if seed:
        argv += ["--check-integrity=true", "--seed-ratio=0.0"]
    else:
        argv += ["--seed-time=0"]
    return argv + [torrent]


def lt_argv(role, torrent, directory, port, upload_limit=0, timeout=600):
    return [LT_PYTHON, LT_PEER, role, torrent, directory, "--port", str(port),
            "--upload-limit", str(upload_limit), "--timeout", str(timeout)]


def run(test):
    """Runs test(scratch); exit status 0, or 1 with the failure and the kept files."""
    scratch = Scratch(test.__name__)
    try:
        test(scratch)
    except TestFailure as failure:
        scratch.close(keep=True)
        print("FAIL: %s: %s\n(files kept in %s)" % (test.__name__, failure, scratch.path))
        return 1
    except BaseException:
        scratch.close(keep=True)
        print("(files kept in %s)" % scratch.path)
        raise
    keep = bool(os.environ.get("LARKSPUR_KEEP"))
    scratch.close(keep=keep)
    print("ok: " + test.__name__ + (" (files kept in %s)" % scratch.path if keep else ""))
    return 0


def main(test):
    sys.exit(run(test))
