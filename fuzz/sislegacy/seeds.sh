#!/bin/sh
# Seeds for fuzz_sislegacy: every older-format fixture as it is, and copies
# whose first file block runs past the end of the file or does not inflate
# (fuzz/common/seed_damage.py). Run from the source tree:
#   sh fuzz/sislegacy/seeds.sh corpus && build-fuzz/fuzz/fuzz_sislegacy -max_total_time=900 corpus
out=${1:-seeds}
mkdir -p "$out"
for f in ../shared/fixtures/sis/*.sis ../shared/fixtures/sis/*.SIS; do
  [ -f "$f" ] || continue
  cat "$f" > "$out/$(basename "$f")"
done
python3 fuzz/common/seed_damage.py legacy "$out" -- ../shared/fixtures/sis/*.sis ../shared/fixtures/sis/*.SIS
