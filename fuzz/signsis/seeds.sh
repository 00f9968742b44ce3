#!/bin/sh
# Seeds for fuzz_signsis: every Symbian 9 fixture as a whole file (byte 0),
# and the signed ones also with their last chain repeated 17, 510 and 1071
# times (bytes 0x06, 0x7A and 0xFE), the last past the cap on chains. Run
# from the source tree:
#   sh fuzz/signsis/seeds.sh corpus && build-fuzz/fuzz/fuzz_signsis -max_total_time=900 corpus
out=${1:-seeds}
mkdir -p "$out"
for f in ../shared/fixtures/sisx/*.sis ../shared/fixtures/sisx/*.SIS; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  { printf '\000'; cat "$f"; } > "$out/$name"
  case "$name" in
  signed-*|type-PA-*)
    for b in 006 172 376; do
      { printf "\\$b"; cat "$f"; } > "$out/$name-$b"
    done ;;
  esac
done
