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
python3 - "$out" ../shared/fixtures/sisx/*.sis ../shared/fixtures/sisx/*.SIS <<'PY'
import os, sys
sys.path.insert(0, os.path.join('fuzz', 'common'))
from seed_damage import sisx_variants
out, files = sys.argv[1], sys.argv[2:]
for path in files:
    if not os.path.isfile(path):
        continue
    for suffix, bad in sisx_variants(open(path, 'rb').read()).items():
        name = os.path.join(out, os.path.basename(path) + suffix)
        for mode, tail in ((0, ''), (0x20, '-data')):
            with open(name + tail, 'wb') as f:
                f.write(bytes([mode]) + bad)
PY
seeds=${FUZZ_BUILD:-build-fuzz}/fuzz/sisx_fuzz_seeds
[ -x "$seeds" ] && "$seeds" "$out"
exit 0
