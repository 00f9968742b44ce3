#!/bin/sh
# Seeds for fuzz_makesis: every fixture script, prefixed with its platform
# byte; then small scripts that embed each fixture SIS file of up to 32 KB
# (its bytes after the separator line), under the UID the file names, so
# that the builders' reading of embedded packages is reached from the start,
# with damaged copies of them (fuzz/common/seed_damage.py).
out=${1:-seeds}
mkdir -p "$out"
for f in ../shared/fixtures/pkg/*.pkg; do
  [ -f "$f" ] || continue
  case $(basename "$f") in v9-*) p='\001' ;; *) p='\000' ;; esac
  { printf "$p"; cat "$f"; } > "$out/$(basename "$f")"
done
# At the builders' bounds, for both platforms: condition blocks 64 and 65
# deep, AND chains as deep as each reader takes and one term more, and
# values at the edges of the older format's 16-bit fields.
python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
head = '&EN\r\n#{"App"},(0x10203040),%s\r\n'
body = '"a.txt"-"!:\\a.txt"\r\n'
def nested(n):
    return 'IF 1\r\n' * n + body + 'ENDIF\r\n' * n
def chain(n):
    return 'IF 1' + ' AND 1' * (n - 1) + '\r\n' + body + 'ENDIF\r\n'
seeds = {
    'bound-blocks-64': head % '1,0,0' + nested(64),
    'bound-blocks-65': head % '1,0,0' + nested(65),
    'bound-chain-65': head % '1,0,0' + chain(65),
    'bound-chain-201': head % '1,0,0' + chain(201),
    'bound-fields': head % '65535,65536,4294967295' + '(0x10203041),65535,65536,4294967296,{"Dep"}\r\n'
                    + '+(1=4294967295,2=-1)\r\n' + body,
    # Blocks that do not balance: both builders refuse them at their line.
    'unbalanced-else': head % '1,0,0' + 'ELSE\r\n' + body + 'ENDIF\r\n',
    'unbalanced-elseif': head % '1,0,0' + 'ELSEIF 1\r\n' + body + 'ENDIF\r\n',
    'unbalanced-endif': head % '1,0,0' + body + 'ENDIF\r\n' + body,
    'unbalanced-if': head % '1,0,0' + 'IF 1\r\n' + nested(1) + body,
    'unbalanced-after-else': head % '1,0,0' + 'IF 1\r\n' + body + 'ELSE\r\n' + body + 'ELSEIF 2\r\n' + body
                             + 'ENDIF\r\n',
    'wide-uid': head % '1,0,0' + '(0x1FFFFFFFF),1,0,0,{"Dep"}\r\n',
}
for name, text in seeds.items():
    for platform in (0, 1):
        with open('%s/%s-%d' % (out, name, platform), 'wb') as f:
            f.write(bytes([platform]) + text.encode())
# An older-format signature line with each key kind, its own certificate,
# the other kind's and a second pair's of its kind, and a key holding its
# certificate's public half with another pair's private half.
for flags in (0, 4, 8, 12, 16, 20, 32, 36):
    with open('%s/signed-%d' % (out, flags), 'wb') as f:
        f.write(bytes([flags]) + (head % '1,0,0' + body + '*"key.pem","cert.pem"\r\n').encode())
PY
python3 - "$out" ../shared/fixtures/sis/* ../shared/fixtures/sisx/* <<'PY'
import os, struct, sys, zlib
sys.path.insert(0, os.path.join('fuzz', 'common'))
from sisx_fields import fields
from seed_damage import legacy_variants, sisx_variants
out, files = sys.argv[1], sys.argv[2:]
def sisx_uid(b):
    # The first SISUid field (type 9, 4 bytes) of the inflated controller.
    at = b.find(b'\x03\x00\x00\x00')
    while at >= 0:
        try:
            c = zlib.decompress(b[at + 8 + 12:])
            i = c.find(b'\x09\x00\x00\x00\x04\x00\x00\x00')
            if i >= 0:
                return struct.unpack_from('<I', c, i + 8)[0]
        except zlib.error:
            pass
        at = b.find(b'\x03\x00\x00\x00', at + 1)
    return None
def data_field(b):
    # Where the Data field (30) of the Contents field (12) starts; None
    # unless the Contents length is of the short form.
    top = list(fields(b, 16, len(b)))
    if not top or top[0][0] != 12 or top[0][2] != 24:
        return None
    data = [f for f in fields(b, top[0][2], top[0][3]) if f[0] == 30]
    return data[0][1] if data else None
for path in files:
    if not os.path.isfile(path) or path.endswith('.md'):
        continue
    b = open(path, 'rb').read()
    if len(b) > 32 * 1024 or len(b) < 16:
        continue
    v9 = struct.unpack_from('<I', b, 0)[0] == 0x10201A7A
    uid = sisx_uid(b) if v9 else struct.unpack_from('<I', b, 0)[0]
    if uid is None:
        continue
    script = ('&EN\r\n#{"Outer"},(0x10203040),1,0,0\r\n"a.txt"-"!:\\a.txt"\r\n'
              'IF 1\r\n@"inner.sis",(0x%08X)\r\nENDIF\r\n' % uid).encode()
    name = os.path.join(out, 'embeds-' + os.path.basename(path))
    with open(name, 'wb') as f:
        f.write(bytes([1 if v9 else 0]) + script + b'\n\x00SIS\x00' + b)
    # The same file cut short, which the readers refuse and so the builders.
    with open(name + '-cut', 'wb') as f:
        f.write(bytes([1 if v9 else 0]) + script + b'\n\x00SIS\x00' + b[:max(16, len(b) // 2)])
    # Under another UID than the statement's.
    with open(name + '-uid', 'wb') as f:
        f.write(bytes([1 if v9 else 0]) + script.replace(b'(0x%08X)' % uid, b'(0x%08X)' % (uid ^ 1))
                + b'\n\x00SIS\x00' + b)
    # Symbian 9 files whose data area the reader calls damaged: its array
    # length's top bit set, and none at all (the Contents field ended
    # before it), which only the reader's verdict refuses.
    data = data_field(b) if v9 else None
    if data is not None:
        damaged = bytearray(b)
        damaged[data + 15] |= 0x80
        none = bytearray(b[:data])
        struct.pack_into('<I', none, 20, data - 24)
        for suffix, bad in (('-damaged', damaged), ('-nodata', none)):
            with open(name + suffix, 'wb') as f:
                f.write(b'\x01' + script + b'\n\x00SIS\x00' + bytes(bad))
    # Files whose data lacks a listed file's or holds wrong data (Symbian 9),
    # or whose file block runs past the end or does not inflate (older
    # format): the builders refuse to embed them.
    for suffix, bad in (sisx_variants(b) if v9 else legacy_variants(b)).items():
        with open(name + suffix, 'wb') as f:
            f.write(bytes([1 if v9 else 0]) + script + b'\n\x00SIS\x00' + bad)
PY
