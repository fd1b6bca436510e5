#!/usr/bin/env python3
"""scripts/demo --headless, started and stopped as a user does: it reaches its running
state with the live channel listed and the VOD program played by a node through the
portal's link; Ctrl-C (SIGINT) ends it, and with it every process it started.

demo_smoke.py DEMO BUILD_DIR"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

DEMO, BUILD = sys.argv[1], sys.argv[2]
START_LIMIT_S = 180
STOP_LIMIT_S = 20
EXPECTED_LINES = ("demo: VOD program listed with its torrent", "demo: live channel listed",
                  "demo: VOD program playing (vod_play)", "demo: running; Ctrl-C stops everything")


def processes_naming(text):
    """Ids of the processes whose command line contains the text."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                if text.encode() in cmdline.read():
                    found.append(int(entry))
        except OSError:
            pass
    return found


def fail(message, output):
    print("FAIL: %s\n--- demo output:\n%s" % (message, output))
    sys.exit(1)


def main():
    with tempfile.TemporaryFile() as log:
        demo = subprocess.Popen([DEMO, "--headless", "--build", BUILD], stdout=log,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

        def output():
            log.seek(0)
            return log.read().decode("utf-8", "replace")

        try:
            deadline = time.time() + START_LIMIT_S
            while "demo: running;" not in output() and demo.poll() is None:
                if time.time() > deadline:
                    fail("not running within %d s" % START_LIMIT_S, output())
                time.sleep(0.5)
            folder = re.search(r"making the sample media in (\S+)", output())
            if not folder:
                fail("no demo folder named", output())
            for line in EXPECTED_LINES:
                if line not in output():
                    fail("no line '%s'" % line, output())
            if not processes_naming(folder.group(1)):
                fail("no process of the demo runs", output())
            demo.send_signal(signal.SIGINT)
            try:
                status = demo.wait(STOP_LIMIT_S)
            except subprocess.TimeoutExpired:
                fail("still running %d s after Ctrl-C" % STOP_LIMIT_S, output())
        finally:
            # On a failure the demo still gets its Ctrl-C, so that it stops its children.
            if demo.poll() is None:
                demo.send_signal(signal.SIGINT)
                try:
                    demo.wait(STOP_LIMIT_S)
                except subprocess.TimeoutExpired:
                    demo.kill()
                    demo.wait()
        if status != 0:
            fail("exit status %d after Ctrl-C" % status, output())
        left = processes_naming(folder.group(1))
        if left:
            fail("processes %s outlived the demo" % left, output())
        if os.path.exists(folder.group(1)):
            fail("the demo folder was left behind", output())
    print("ok: demo_smoke")


if __name__ == "__main__":
    main()
