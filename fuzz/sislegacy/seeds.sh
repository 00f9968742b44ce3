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
python3 - "$out" ../shared/fixtures/sis/*.sis ../shared/fixtures/sis/*.SIS <<'PY'
import os, sys
sys.path.insert(0, os.path.join('fuzz', 'common'))
from seed_damage import legacy_variants
out, files = sys.argv[1], sys.argv[2:]
for path in files:
    if not os.path.isfile(path):
        continue
    for suffix, bad in legacy_variants(open(path, 'rb').read()).items():
        with open(os.path.join(out, os.path.basename(path) + suffix), 'wb') as f:
            f.write(bad)
PY
