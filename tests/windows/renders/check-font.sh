#!/bin/sh
# slide-render.exe under Wine draws the sheet's labels with the font beside
# it before any in Linux's folders (which Wine reaches through its Z:
# drive): a copy of the program whose DejaVuSans.ttf is another font (Bold)
# draws other labels than the program beside the package's font, and
# without a font beside it falls back to Linux's, the same file as the
# package's, so its sheet is the package's again.
#   check-font.sh WINE BIN TIMELINE WORKDIR OTHER_FONT
set -eu
wine="$1" bin="$2" timeline="$3" work="$4" other_font="$5"
rm -rf "$work" && mkdir -p "$work/program"
fail() { echo "check-font: $*"; exit 1; }
cp "$bin/slide-render.exe" "$work/program/"
for dll in "$bin"/*.dll; do ln -s "$dll" "$work/program/"; done
pixels() { ffmpeg -nostdin -hide_banner -loglevel error -i "$1" -f rawvideo -pix_fmt rgba - | md5sum; }

"$wine" "$bin/slide-render.exe" --quiet --sheet "$work/package.png" "$timeline"
cp "$other_font" "$work/program/DejaVuSans.ttf"
"$wine" "$work/program/slide-render.exe" --quiet --sheet "$work/other.png" "$timeline"
rm "$work/program/DejaVuSans.ttf"
"$wine" "$work/program/slide-render.exe" --quiet --sheet "$work/linux-folder.png" "$timeline"
[ "$(pixels "$work/other.png")" != "$(pixels "$work/package.png")" ] ||
  fail "the font beside the program was not used"
[ "$(pixels "$work/linux-folder.png")" = "$(pixels "$work/package.png")" ] ||
  fail "without a font beside it the program drew other labels than Linux's font gives"
echo "check-font: the font beside the program is the one used, Linux's folder the fallback"
rm -rf "$work"
