#!/usr/bin/env bash
# The AppStream metainfo passes appstreamcli validate (no error, no warning),
# names the desktop entry as its launchable, and provides the modaliases of
# both remotes that the udev rule covers.
#
#   metainfo_test.sh METAINFO DESKTOP_ENTRY
set -uo pipefail
metainfo=$1 entry=$2
if ! command -v appstreamcli >/dev/null 2>&1; then
  echo "SKIPPED: appstreamcli is not installed (Debian package appstream)"
  exit 77
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$(appstreamcli validate --no-net "$metainfo" 2>&1)
rc=$?
echo "$out" | sed 's/^/appstreamcli: /'
[ $rc -eq 0 ] || fail "appstreamcli validate exits with $rc"
grep -Eq '^[EW]: ' <<< "$out" && fail "appstreamcli validate finds errors or warnings"

grep -qF "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" \
  || fail "the metainfo does not launch $(basename "$entry")"
for product in 0306 0330; do
  grep -qF "<modalias>hid:b0005g*v0000057Ep0000$product</modalias>" "$metainfo" \
    || fail "the metainfo does not provide the modalias of product $product"
done
grep -q '@' <<< "$(grep -o '@[A-Z_]*@' "$metainfo")" && fail "the metainfo has unreplaced @VARIABLES@"

[ "$failures" -eq 0 ] && echo "the metainfo is valid and linked to the desktop entry"
[ "$failures" -eq 0 ]
