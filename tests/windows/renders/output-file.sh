#!/bin/sh
# slide-render.exe's output file under Wine: a render replaces an existing
# output and leaves no temporary file beside it; an output that is one of
# the timeline's sources is refused and the source stays as it was.
#   output-file.sh WINE EXE TIMELINE WORKDIR SOURCE
set -eu
wine="$1" exe="$2" timeline="$3" work="$4" source="$5"
rm -rf "$work" && mkdir -p "$work"
out="$work/ausgabe-ä.wav"
fail() { echo "output-file: $*"; exit 1; }
"$wine" "$exe" --quiet "$timeline" "$out"
first="$(md5sum <"$out")"
printf 'old' >"$out"
"$wine" "$exe" --quiet "$timeline" "$out" || fail "a second render did not replace the output"
[ "$(md5sum <"$out")" = "$first" ] || fail "the replaced output differs from the first render"
[ "$(ls -A "$work" | wc -l)" -eq 1 ] || fail "files left beside the output: $(ls -A "$work")"
before="$(md5sum <"$source")"
if "$wine" "$exe" --quiet "$timeline" "$source"; then fail "an output that is a source was written"; fi
[ "$(md5sum <"$source")" = "$before" ] || fail "the source was changed"
echo "output-file: replaced, nothing left beside it, a source refused as output"
