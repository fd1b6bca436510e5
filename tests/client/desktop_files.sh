#!/usr/bin/env bash
# desktop_files.sh BUILD_DIR: installs the build into a temporary prefix and checks
# that the menu entry, the icon and the media types land where desktops look, and
# that the entry registers .torrent files and the lkvod:// and lklive:// links.
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
entry=$prefix/share/applications/larkspur.desktop
for f in "$prefix/bin/larkspur" "$entry" "$prefix/share/icons/hicolor/scalable/apps/larkspur.svg" \
         "$prefix/share/mime/packages/larkspur.xml"; do
  [ -e "$f" ] || fail "$f was not installed"
done
[ -x "$prefix/bin/larkspur" ] || fail "bin/larkspur is not executable"
grep -q '^Exec=larkspur %u$' "$entry" || fail "Exec line does not pass the link or file"
mime=$(grep '^MimeType=' "$entry")
for type in application/x-bittorrent x-scheme-handler/lkvod x-scheme-handler/lklive; do
  case "$mime" in *"$type;"*) ;; *) fail "MimeType lacks $type" ;; esac
done
grep -q 'pattern="\*.torrent"' "$prefix/share/mime/packages/larkspur.xml" || fail "no *.torrent glob"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
fi
echo "desktop files installed and registered"
