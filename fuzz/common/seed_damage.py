# Damaged copies of real packages for the seed scripts: each copy is the
# file with one piece of its stored data missing or wrong, so that the
# readers' verdicts on file data are reached from the start.
import os
import struct
import sys
import zlib

from sisx_fields import fields


def _u32(n):
    return struct.pack('<I', n)


def _pad(b):
    return b + b'\0' * (-len(b) % 4)


def _field(t, value):
    return _u32(t) + _u32(len(value)) + _pad(value)


def _element(value):
    # An array element: its length and value, no type word.
    return _u32(len(value)) + _pad(value)


def _elements(b, v, end):
    # (start, value start, value end) of each element of the array whose
    # element type word is at v.
    p = v + 4
    while p + 4 <= end:
        n = struct.unpack_from('<I', b, p)[0]
        if n & 0x80000000 or p + 4 + n > end:
            return
        yield p, p + 4, p + 4 + n
        p = (p + 4 + n + 3) & ~3


def _data_area(b):
    # The Data field of a Symbian 9 file whose Contents field has the short
    # length form and ends with Data: (data start, list of units, each a
    # list of file values (bytes of the file's Compressed field)).
    if len(b) < 24 or struct.unpack_from('<I', b, 0)[0] != 0x10201A7A:
        return None
    top = list(fields(b, 16, len(b)))
    if not top or top[0][0] != 12 or top[0][2] != 24:
        return None
    inner = list(fields(b, 24, top[0][3]))
    if not inner or inner[-1][0] != 30:
        return None
    _, start, v, end = inner[-1]
    arrays = list(fields(b, v, end))
    if not arrays or arrays[0][0] != 2:
        return None
    units = []
    for _, uv, ue in _elements(b, arrays[0][2], arrays[0][3]):
        files = []
        if ue > uv:
            fa = list(fields(b, uv, ue))
            if not fa or fa[0][0] != 2:
                return None
            files = [b[fv:fe] for _, fv, fe in _elements(b, fa[0][2], fa[0][3])]
        units.append(files)
    return start, units


def _with_data(b, start, units):
    # The file with its Data field rebuilt from units (None: an empty unit)
    # and the Contents length set to match.
    body = b''
    for files in units:
        if files is None:
            body += _u32(0)
            continue
        body += _element(_field(2, _u32(32) + b''.join(_element(f) for f in files)))
    data = _field(30, _field(2, _u32(31) + body))
    out = bytearray(b[:start] + data)
    struct.pack_into('<I', out, 20, len(out) - 24)
    return bytes(out)


def _compressed(f):
    # (offset of the Compressed field's value in the file value, algorithm,
    # uncompressed size, stored length), or None.
    got = list(fields(f, 0, len(f)))
    if not got or got[0][0] != 3 or got[0][3] - got[0][2] < 12:
        return None
    v = got[0][2]
    algorithm, size = struct.unpack_from('<IQ', f, v)
    return v, algorithm, size, got[0][3] - v - 12


def sisx_variants(b):
    # {suffix: bytes} of damaged copies of the Symbian 9 file b: no data
    # unit, an empty unit, the first unit with its first file only, a stored
    # file's bytes changed (its hash no longer matches), a compressed file
    # that does not inflate, and a file whose stored size is not its
    # description's.
    area = _data_area(b)
    if area is None:
        return {}
    start, units = area
    if not units or not any(units):
        return {}
    out = {'-nounit': _with_data(b, start, []),
           '-emptyunit': _with_data(b, start, [None] + units[1:])}
    if len(units[0]) >= 2:
        out['-onefile'] = _with_data(b, start, [units[0][:1]] + units[1:])
    changed = {}
    for u, files in enumerate(units):
        for i, f in enumerate(files):
            c = _compressed(f)
            if c is None:
                continue
            v, algorithm, size, stored = c
            # At 16, where an executable image says "EPOC": its hash is the
            # phone's and not checked, so the byte must spoil that mark.
            if algorithm == 0 and stored > 0 and '-hash' not in changed:
                g = bytearray(f)
                g[v + 12 + min(16, stored - 1)] ^= 0x55
                changed['-hash'] = (u, i, bytes(g))
            if algorithm == 1 and stored > 4 and '-inflate' not in changed:
                # The stream's check word spoilt: it no longer inflates.
                g = bytearray(f)
                g[v + 12 + stored - 1] ^= 0xFF
                changed['-inflate'] = (u, i, bytes(g))
            if '-size' not in changed:
                g = bytearray(f)
                struct.pack_into('<Q', g, v + 4, size + 1)
                changed['-size'] = (u, i, bytes(g))
    for suffix, (u, i, g) in changed.items():
        copy = [list(files) for files in units]
        copy[u][i] = g
        out[suffix] = _with_data(b, start, copy)
    return out


def legacy_variants(b):
    # {suffix: bytes} of damaged copies of the older-format file b: its first
    # file record's first block running past the end of the file (longer
    # than it, and starting past it), and a compressed block that does not
    # inflate (release 6 files that compress).
    if len(b) < 68 or struct.unpack_from('<I', b, 8)[0] != 0x10000419:
        return {}
    release6 = struct.unpack_from('<I', b, 4)[0] == 0x10003A12
    count = struct.unpack_from('<H', b, 20)[0]
    c = struct.unpack_from('<I', b, 52)[0]
    out = {}
    # The records from the first: end and else records are one word; the
    # first file record found is taken, the walk stops at any other.
    for _ in range(count):
        if c + 4 > len(b):
            break
        t = struct.unpack_from('<I', b, c)[0]
        if t in (5, 6):
            c += 4
            continue
        if t != 0 or c + 36 > len(b):
            break
        length, position = struct.unpack_from('<II', b, c + 28)
        longer = bytearray(b)
        struct.pack_into('<I', longer, c + 28, len(b) - position + 0x1000 if position <= len(b) else 0x1000)
        out['-pastend'] = bytes(longer)
        after = bytearray(b)
        struct.pack_into('<I', after, c + 32, len(b) + 4)
        out['-afterend'] = bytes(after)
        compresses = not struct.unpack_from('<H', b, 36)[0] & 8
        if release6 and compresses and length > 4 and position + length <= len(b):
            try:
                zlib.decompress(b[position:position + length])
                bad = bytearray(b)
                bad[position + length - 1] ^= 0xFF
                out['-inflate'] = bytes(bad)
            except zlib.error:
                pass
        break
    return out


def write_variants(kind, out, prefixes, paths):
    """Writes the damaged copies of each file into out, once for each
    prefix byte (given as 'byte:suffix'; an empty list writes them bare)."""
    variants = sisx_variants if kind == 'sisx' else legacy_variants
    modes = [(bytes([int(p.split(':')[0], 0)]), p.split(':', 1)[1]) for p in prefixes] or [(b'', '')]
    for path in paths:
        if not os.path.isfile(path):
            continue
        for suffix, bad in variants(open(path, 'rb').read()).items():
            name = os.path.join(out, os.path.basename(path) + suffix)
            for head, tail in modes:
                with open(name + tail, 'wb') as f:
                    f.write(head + bad)


if __name__ == '__main__':
    # seed_damage.py sisx|legacy OUT [--prefix BYTE:SUFFIX ...] -- FILE...
    args = sys.argv[1:]
    kind, out, rest = args[0], args[1], args[2:]
    split = rest.index('--')
    prefixes = [rest[i + 1] for i in range(0, split, 2) if rest[i] == '--prefix']
    write_variants(kind, out, prefixes, rest[split + 1:])
