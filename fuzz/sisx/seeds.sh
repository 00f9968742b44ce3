#!/bin/sh
# Seeds for fuzz_sisx_reader: every Symbian 9 fixture as a whole file, read
# as the explorer reads it (byte 0) and as the tools do, every stored file
# inflated and hashed (byte 0x20); then copies whose data area lacks a
# listed file's data or holds wrong data (fuzz/common/seed_damage.py), and
# the writer-made packages of sisx_fuzz_seeds when it is built. Run from the
# source tree:
#   sh fuzz/sisx/seeds.sh corpus && build-fuzz/fuzz/fuzz_sisx_reader -max_total_time=900 corpus
out=${1:-seeds}
mkdir -p "$out"
for f in ../shared/fixtures/sisx/*.sis ../shared/fixtures/sisx/*.SIS; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  { printf '\000'; cat "$f"; } > "$out/$name"
  { printf '\040'; cat "$f"; } > "$out/$name-data"
done
python3 fuzz/common/seed_damage.py sisx "$out" --prefix 0: --prefix 0x20:-data -- \
  ../shared/fixtures/sisx/*.sis ../shared/fixtures/sisx/*.SIS
seeds=${FUZZ_BUILD:-build-fuzz}/fuzz/sisx_fuzz_seeds
[ -x "$seeds" ] && "$seeds" "$out"
exit 0
