#!/usr/bin/python3
"""A BitTorrent peer on python3-libtorrent for the end-to-end tests.

lt_peer.py seed|leech TORRENT DIR --port N [--upload-limit BYTES] [--timeout S]
Seeds the torrent's data found in DIR, or downloads it into DIR. Loopback only: no
DHT, local peer discovery, PEX, UPnP, NAT-PMP or uTP. Prints "ready" once listening
and "done" once a leech is complete; a leech exits 0 when complete, 1 on timeout.
"""
import argparse
import sys
import time

import libtorrent as lt


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("role", choices=["seed", "leech"])
    parser.add_argument("torrent")
    parser.add_argument("dir")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--upload-limit", type=int, default=0)
    parser.add_argument("--timeout", type=float, default=600)
    args = parser.parse_args()

    settings = {
        "listen_interfaces": "127.0.0.1:%d" % args.port,
        "enable_dht": False,
        "enable_lsd": False,
        "enable_upnp": False,
        "enable_natpmp": False,
        "enable_incoming_utp": False,
        "enable_outgoing_utp": False,
        "allow_multiple_connections_per_ip": True,
        "announce_to_all_trackers": True,
        "alert_mask": 0,
        "upload_rate_limit": args.upload_limit,
    }
    session = lt.session(settings)
    if args.upload_limit:
        # Loopback peers sit in the local peer class, which rate limits leave alone:
        # put every address in the global class so that the limit holds.
        ip_filter = lt.ip_filter()
        ip_filter.add_rule("0.0.0.0", "255.255.255.255", 1 << lt.session.global_peer_class_id)
        session.set_peer_class_filter(ip_filter)
    params = lt.add_torrent_params()
    params.ti = lt.torrent_info(args.torrent)
    params.save_path = args.dir
    if args.role == "seed":
        params.flags |= lt.torrent_flags.seed_mode
    params.flags &= ~lt.torrent_flags.auto_managed
    params.flags &= ~lt.torrent_flags.paused
    handle = session.add_torrent(params)
    print("ready", flush=True)
    deadline = time.time() + args.timeout
    while time.time() < deadline:
        status = handle.status()
        if args.role == "leech" and status.is_seeding:
            print("done", flush=True)
            return 0
        time.sleep(0.2)
    return 0 if args.role == "seed" else 1


if __name__ == "__main__":
    sys.exit(main())
