#!/usr/bin/env bash
# The command-line contract of larkspur-node: exit statuses and messages.
set -u
node=$1
fail=0
check() { # expected-status description command...
  local want=$1 what=$2; shift 2
  local err; err=$("$@" 2>&1 >/dev/null); local got=$?
  if [ "$got" -ne "$want" ]; then echo "FAIL: $what: exit $got, wanted $want ($err)"; fail=1;
  else echo "ok: $what"; fi
}
check 0 "--help" "$node" --help
check 2 "no command" "$node"
check 2 "unknown command" "$node" frobnicate
check 2 "bad port" "$node" --port 99999 info x
check 2 "bad --set" "$node" --set nocolon=1 info x
check 2 "live-source without origin" "$node" live-source --tracker http://127.0.0.1:1
check 2 "live-source unknown argument" "$node" live-source --origin http://a:1/x --tracker http://b:2 --bogus 1
check 2 "live-source missing value" "$node" live-source --origin
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
check 2 "vod without a source" "$node" --home "$home" vod
check 2 "vod of a missing torrent" "$node" --home "$home" vod "$home/missing.torrent"
check 2 "vod of a file that is no torrent" "$node" --home "$home" vod "$0"
check 2 "vod of a bad link" "$node" --home "$home" vod "lkvod://host/short?name=x"
check 2 "vod with an unknown option" "$node" --home "$home" vod "$0" --fast
check 2 "publish without a name" "$node" --home "$home" publish "$0"
check 2 "publish of a missing file" "$node" --home "$home" publish "$home/none" --name x
msg=$("$node" frobnicate 2>&1 >/dev/null)
case "$msg" in
  *"unknown command 'frobnicate'"*) echo "ok: message names the command" ;;
  *) echo "FAIL: message was: $msg"; fail=1 ;;
esac
"$node" --help | grep -q "^usage: larkspur-node" || { echo "FAIL: usage line"; fail=1; }
exit $fail
