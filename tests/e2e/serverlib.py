"""Test equipment for larkspur-server in the end-to-end tests: the server on free
loopback ports, its admin commands, its portal, and a PostgreSQL server of the test's
own. Every process is started on 127.0.0.1 by the test and stopped by it (through the
scratch folder); every wait is bounded."""
import contextlib
import glob
import os
import re
import sqlite3
import subprocess
import time
import urllib.request

from vodlib import TestFailure, check, free_port


class Server:
    """larkspur-server serve; `db` is a connection URL or None for SQLite in its home."""

    def __init__(self, scratch, binary, db=None):
        self.binary = binary
        self.home = scratch.sub("server")
        self.db = db
        # Port 0: the server takes free ports and names them in its status lines.
        self.process = scratch.start("server", self.args() + [
            "--http", "127.0.0.1:0", "--prog-port", "0", "serve"])
        portal = self.process.wait_for(r"portal listening on 127\.0\.0\.1:(\d+)", 20)
        prog = self.process.wait_for(r"program server listening on 127\.0\.0\.1:(\d+)", 5)
        check(portal and prog, "larkspur-server did not start:\n" + self.process.tail())
        self.http_port = int(portal.group(1))
        self.prog_port = int(prog.group(1))

    def args(self):
        args = [self.binary, "--home", self.home]
        return args + (["--db", self.db] if self.db else [])

    def command(self, *words):
        """Runs an admin command on the same database: its standard output."""
        done = subprocess.run(self.args() + list(words), capture_output=True, text=True,
                              timeout=60)
        check(done.returncode == 0, "larkspur-server %s exited with %d: %s"
              % (" ".join(words), done.returncode, done.stderr))
        return done.stdout

    def programs(self):
        """`list` as rows of fields."""
        return [line.split("\t") for line in self.command("list").splitlines()]

    def records(self):
        """`records` as (kind, fields) pairs, oldest first."""
        rows = [line.split("\t") for line in self.command("records").splitlines()]
        return [(row[2], row[4]) for row in rows if len(row) == 5]

    def traffic_reports(self):
        """The traffic reports the portal stored, as (direction, task, bytes) rows, oldest
        first; read from the SQLite database in the server's home."""
        check(self.db is None, "traffic reports are read from the SQLite database only")
        path = os.path.join(self.home, "larkspur-server.sqlite")
        with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % path, uri=True,
                                                timeout=10)) as db:
            return db.execute("SELECT direction, task, speed FROM speed_reports "
                              "ORDER BY seq").fetchall()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.http_port, path)

    def fetch(self, path):
        """The body of the portal's answer, as bytes."""
        with urllib.request.urlopen(self.url(path), timeout=10) as reply:
            return reply.read()

    def get(self, path):
        return self.fetch(path).decode("utf-8", "replace")

    def vod_link(self, hex_id):
        """The program list page's lkvod:// link to the program; None when not listed."""
        found = re.search(r"lkvod://[^\"'<>\s]*%s[^\"'<>\s]*" % hex_id,
                          self.get("/program_list_4_client.php"))
        return found.group(0) if found else None


def node_settings(server, contact_period_ms):
    """The node settings that make it contact this server."""
    return ["PROGCLIENT:g_sPROGSERVER_ADDR=127.0.0.1",
            "PROGCLIENT:g_usPROGSERVER_PORT=%d" % server.prog_port,
            "PROGCLIENT:g_nDEF_PEER_CONTACT_PERIOD=%d" % contact_period_ms,
            "PROGCLIENT:g_sPOPULAR_PROG_URL=" + server.url("/program_list_4_client.php")]


def wait_until(what, probe, timeout, interval=0.3):
    """probe()'s first true result within `timeout` seconds; fails the test otherwise."""
    deadline = time.time() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.time() > deadline:
            raise TestFailure("%s: not within %g s" % (what, timeout))
        time.sleep(interval)


class Postgres:
    """A fresh PostgreSQL cluster in the scratch folder on a free loopback port. As root
    it runs as user postgres (PostgreSQL refuses root)."""

    def __init__(self, scratch):
        found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        check(found, "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb): "
              "run bash scripts/deps")
        self.bin = os.path.dirname(found[-1])
        self.dir = scratch.sub("postgres")
        self.as_user = ["runuser", "-u", "postgres", "--"] if os.geteuid() == 0 else []
        if self.as_user:
            subprocess.run(["chown", "postgres:postgres", self.dir], check=True, timeout=30)
        self.run("initdb", "-D", self.dir + "/data", "-A", "trust", "-U", "larkspur",
                 "-E", "UTF8", "--no-locale", "--no-sync")
        self.port = free_port()
        self.run("pg_ctl", "-D", self.dir + "/data", "-l", self.dir + "/log", "-w", "-t", "60",
                 "-o", "-p %d -k %s -c listen_addresses=127.0.0.1 -c fsync=off" %
                 (self.port, self.dir), "start")
        self.running = True
        # The scratch folder stops what it holds, newest first, when the test ends.
        scratch.processes.append(self)

    def run(self, program, *args):
        done = subprocess.run(self.as_user + [os.path.join(self.bin, program)] + list(args),
                              capture_output=True, text=True, timeout=120)
        check(done.returncode == 0, "%s failed: %s%s" % (program, done.stdout, done.stderr))

    def create(self, name):
        self.run("createdb", "-h", "127.0.0.1", "-p", str(self.port), "-U", "larkspur", name)
        return "postgresql://larkspur@127.0.0.1:%d/%s" % (self.port, name)

    def stop(self):
        if self.running:
            self.running = False
            subprocess.run(self.as_user + [os.path.join(self.bin, "pg_ctl"), "-D",
                                           self.dir + "/data", "-m", "immediate", "-w",
                                           "stop"], capture_output=True, timeout=60)
