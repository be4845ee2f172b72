#!/bin/sh
# Compares two files of 16-bit samples, each read after its first SKIP bytes
# (a WAV header, compared apart):
#   compare-samples.sh A B SKIP CHANNELS RATE TOLERANCE
# TOLERANCE N: every sample within N of the other's. N@FROM-TO[,FROM-TO...]:
# within N from FROM to TO seconds (the spans of sources whose decoder
# rounds differently on Windows), equal everywhere else.
set -eu
a="$1" b="$2" skip="$3" channels="$4" rate="$5" tolerance="$6"
[ "$(wc -c <"$a")" = "$(wc -c <"$b")" ] || { echo "compare-samples: the sizes differ"; exit 1; }
od -An -v -td2 -w2 -j"$skip" "$a" >"$a.samples"
od -An -v -td2 -w2 -j"$skip" "$b" >"$b.samples"
paste "$a.samples" "$b.samples" | awk -v allowance="$tolerance" -v channels="$channels" -v rate="$rate" '
  BEGIN {
    split(allowance, parts, "@")
    bound = parts[1] + 0
    spans = "2" in parts ? split(parts[2], list, ",") : 0
    for (i = 1; i <= spans; ++i) {
      split(list[i], ends, "-")
      from[i] = ends[1] + 0
      to[i] = ends[2] + 0
    }
  }
  {
    d = $1 - $2
    if (d < 0) d = -d
    if (d == 0) next
    t = int((NR - 1) / channels) / rate
    allowed = spans == 0 ? bound : 0
    for (i = 1; i <= spans; ++i) if (t >= from[i] && t < to[i]) allowed = bound
    ++differ
    if (d > most) most = d
    if (d > allowed && !beyond++) first = t
  }
  END {
    printf "compare-samples: %d of %d samples differ, by at most %d (tolerance %s)\n", differ, NR, most, allowance
    if (beyond) printf "compare-samples: %d beyond the tolerance, the first at %.6f s\n", beyond, first
    exit beyond > 0
  }'
rm -f "$a.samples" "$b.samples"
