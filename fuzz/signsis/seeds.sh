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
# Every fixture also with its data area damaged (the top bit of its array
# length set), cut short, with a listed file's data missing or wrong
# (fuzz/common/seed_damage.py), and a stored controller with a damaged first
# field, so that the reader's verdicts on files the signing code still
# takes are reached from the start.
python3 - "$out" ../shared/fixtures/sisx/*.sis ../shared/fixtures/sisx/*.SIS <<'PY'
import os, struct, sys
sys.path.insert(0, os.path.join('fuzz', 'common'))
from sisx_fields import fields
out, files = sys.argv[1], sys.argv[2:]
for path in files:
    if not os.path.isfile(path):
        continue
    b = open(path, 'rb').read()
    top = list(fields(b, 16, len(b)))
    if not top or top[0][0] != 12:
        continue
    inner = list(fields(b, top[0][2], top[0][3]))
    name = os.path.join(out, os.path.basename(path))
    # A stored controller whose first field (Info) is of no known type: the
    # chains still stand, the reader refuses the file.
    stored = [f for f in inner if f[0] == 3 and struct.unpack_from('<I', b, f[2])[0] == 0]
    if stored:
        bad = bytearray(b)
        struct.pack_into('<I', bad, stored[0][2] + 12 + 8, 0xEE)
        with open(name + '-badinfo', 'wb') as f:
            f.write(b'\x00' + bytes(bad))
    data = [f for f in inner if f[0] == 30]
    if not data:
        continue
    start = data[0][1]
    damaged = bytearray(b)
    damaged[start + 15] |= 0x80
    with open(name + '-damaged', 'wb') as f:
        f.write(b'\x00' + bytes(damaged))
    with open(name + '-cut', 'wb') as f:
        f.write(b'\x00' + b[:start + (len(b) - start) // 2])
PY
# Data missing or wrong for a listed file: signing and unsigning refuse.
python3 fuzz/common/seed_damage.py sisx "$out" --prefix 0: -- \
  ../shared/fixtures/sisx/*.sis ../shared/fixtures/sisx/*.SIS
