#!/usr/bin/env bash
# run-under-xvfb.sh PROGRAM [ARGS...]: runs a test program on a private virtual
# display (xvfb-run picks a free display number).
set -u
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed (bash scripts/deps)" >&2; exit 1; }
command -v xauth >/dev/null || { echo "xauth is not installed (bash scripts/deps)" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"
