#!/usr/bin/env bash
# The Windows program's window under wine at 96 and at 144 pixels per inch,
# as PNG pictures for the documentation. Run inside wine_desktop.sh:
#
#   tests/app/win32/wine_desktop.sh build/windows-desktop/shots tests/app/win32/screenshots.sh \
#     build/windows/bin docs cmake/toolchains/wine-run.sh /usr/lib/wine/wine64 build/wineprefix
#
# gives docs/windows-96dpi.png and docs/windows-144dpi.png.
set -uo pipefail
program_dir=${1:?usage: screenshots.sh PROGRAM_DIR OUT_DIR WINE_RUN WINE64 PREFIX}
out=$(realpath "${2:?}")
shift 2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session_helpers.sh"
titled() { xdotool search --onlyvisible --name '^Kyrrowen$' 2>/dev/null | head -n1; }
has_window() { [ -n "$(titled)" ]; }

for dpi in 96 144; do
  (cd "$program_dir" && exec "$here/at_dpi.sh" "$dpi" "$@" ./kyrrowen.exe) > "$KYRROWEN_WORK/program-$dpi.log" 2>&1 &
  pid=$!
  wait_for 60 has_window || { echo "screenshots: no window at $dpi dpi"; kill "$pid"; exit 1; }
  window=$(titled)
  # At 144 dpi its designed place puts its right edge off the 1024 pixels.
  xdotool windowmove "$window" 0 0
  # wine gives the X window its size a moment after it shows it.
  sleep 4
  xwd -id "$window" -frame -silent > "$KYRROWEN_WORK/window-$dpi.xwd"
  xdotool windowfocus "$window" key alt+F4
  wait "$pid"
  python3 - "$KYRROWEN_WORK/window-$dpi.xwd" "$out/windows-${dpi}dpi.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
header_size, width, height, bpl, ncolors = h[0], h[4], h[5], h[12], h[19]
pixels = data[header_size + ncolors * 12:]
rows = b''.join(b'\0' + bytes(c for x in range(width)
                              for c in pixels[y * bpl + 4 * x:y * bpl + 4 * x + 3][::-1]) for y in range(height))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(png)
PY
  echo "screenshots: $out/windows-${dpi}dpi.png"
done
