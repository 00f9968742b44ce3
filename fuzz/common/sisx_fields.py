# The field walk the seed scripts share: Symbian 9 fields as their headers
# give them, stopping at the first that does not fit.
import struct


def fields(b, pos, end):
    # (type, start, value start, value end) of each field in [pos, end).
    while pos + 8 <= end:
        t, n = struct.unpack_from('<II', b, pos)
        v = pos + 8
        if n & 0x80000000:
            if v + 4 > end:
                return
            n = (n & 0x7FFFFFFF) | (struct.unpack_from('<I', b, v)[0] << 31)
            v += 4
        if v + n > end:
            return
        yield t, pos, v, v + n
        pos = (v + n + 3) & ~3
