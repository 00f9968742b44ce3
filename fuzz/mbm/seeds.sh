#!/bin/sh
# Seeds for fuzz_mbm: every multi-bitmap fixture behind the byte 0 that
# feeds it as a whole file. Run from the source tree:
#   sh fuzz/mbm/seeds.sh corpus && build-fuzz/fuzz/fuzz_mbm -max_total_time=900 corpus
out=${1:-seeds}
mkdir -p "$out"
for f in ../shared/fixtures/mbm/*.mbm; do
  [ -f "$f" ] || continue
  { printf '\000'; cat "$f"; } > "$out/$(basename "$f")"
done
