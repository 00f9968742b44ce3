#!/usr/bin/env python3
"""A strict reader of Symbian 9 SIS files, written apart from the project's
reader, to judge what signsis says of a file.

It walks every level of the controller: each structure holds exactly the
fields the format gives, in its order, with the element types its arrays
name, and nothing after them but padding. It decodes each certificate
whole, as DER gives it, and checks each signature chain (DSA signatures
may be padded with zero bytes after their DER value), each
file's hash over its data, each data index, and the stored checksums.

    strict_sisx.py FILE...      one line per file: ok|refused, notes, reason

As a module: judge(bytes) -> Verdict.
"""
import binascii
import hashlib
import struct
import subprocess
import sys
import warnings
import zlib

from cryptography import x509
from cryptography.exceptions import InvalidSignature
from cryptography.utils import CryptographyDeprecationWarning
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import dsa, padding, rsa, utils

UID1 = 0x10201A7A
RSA_SHA1 = "1.2.840.113549.1.1.5"
DSA_SHA1 = "1.2.840.10040.4.3"

(STRING, ARRAY, COMPRESSED, VERSION, VERSIONRANGE, DATE, TIME, DATETIME, UID, _10, LANGUAGE,
 CONTENTS, CONTROLLER, INFO, SUPPORTEDLANGUAGES, SUPPORTEDOPTIONS, PREREQUISITES, DEPENDENCY,
 PROPERTIES, PROPERTY, SIGNATURES, CERTIFICATECHAIN, LOGO, FILEDESCRIPTION, HASH, IF, ELSEIF,
 INSTALLBLOCK, EXPRESSION, DATA, DATAUNIT, FILEDATA, SUPPORTEDOPTION, CONTROLLERCHECKSUM,
 DATACHECKSUM, SIGNATURE, BLOB, SIGNATUREALGORITHM, SIGNATURECERTIFICATECHAIN, DATAINDEX,
 CAPABILITIES) = range(1, 42)


class Damage(Exception):
    pass


def u32(b, p):
    return struct.unpack_from('<I', b, p)[0]


class Field:
    __slots__ = ('type', 'start', 'lenword', 'value', 'end', 'padend', 'level')

    def __repr__(self):
        return f"Field({self.type}@{self.start} {self.value}-{self.end})"


def header(b, p, limit, typed=True):
    """A field (typed) or array element header at p, whose value ends
    within limit."""
    f = Field()
    f.start = p
    if typed:
        if p + 8 > limit:
            raise Damage(f"header at {p} past its parent")
        f.type = u32(b, p)
        p += 4
    else:
        if p + 4 > limit:
            raise Damage(f"element header at {p} past its array")
        f.type = None
    f.lenword = p
    n = u32(b, p)
    p += 4
    if n & 0x80000000:
        if p + 4 > limit:
            raise Damage(f"long length at {p} past its parent")
        n = (n & 0x7FFFFFFF) | (u32(b, p) << 31)
        p += 4
    if p + n > limit:
        raise Damage(f"field at {f.start} ({n} bytes) runs past its parent")
    f.value, f.end = p, p + n
    f.padend = min(limit, (f.end + 3) & ~3)
    return f


def closes(pos, parent_end, what):
    """The members end the parent: its length ends after the last member,
    with or without that member's padding."""
    if not (pos <= parent_end <= ((pos + 3) & ~3)):
        raise Damage(f"{what} holds {parent_end - pos} bytes after its last member")


class Walker:
    """Walks one controller buffer strictly, recording every field and its
    level for the mutator."""

    def __init__(self, b, record=None):
        self.b = b
        self.record = record  # list of (field, level, ancestors) or None
        self.controllers = []  # (depth, data index, parent number)
        self.files = []  # (controller number, FileDescription dict)
        self.chains = []  # (chain start, signatures, certificate bytes)
        self.nodes = 0
        self.install_type = None

    def note(self, f, level, anc):
        self.nodes += 1
        if self.nodes > 2_000_000:
            raise Damage("too many fields")
        if self.record is not None:
            self.record.append((f, level, tuple(anc)))

    def field(self, p, limit, want, level, anc, what):
        f = header(self.b, p, limit)
        if f.type != want:
            raise Damage(f"{what}: expected type {want}, found {f.type} at {p}")
        self.note(f, level, anc)
        return f

    def peek(self, p, limit):
        return u32(self.b, p) if p + 8 <= limit else None

    def array(self, p, limit, elem, level, anc, what, fn):
        """An Array field of elem elements; fn(element, level, anc) reads
        each element's value whole."""
        a = self.field(p, limit, ARRAY, level, anc, what)
        if a.end - a.value < 4:
            raise Damage(f"{what}: array without its element type")
        if u32(self.b, a.value) != elem:
            raise Damage(f"{what}: array of type {u32(self.b, a.value)}, not {elem}")
        q = a.value + 4
        while q < a.end:
            e = header(self.b, q, a.end, typed=False)
            e.type = elem
            self.note(e, level + 1, anc + [a.lenword])
            fn(e, level + 1, anc + [a.lenword, e.lenword])
            q = e.padend
        closes(q if q <= a.end else a.end, a.end, what)
        return a.padend

    def wrapped(self, f, level, anc, elem, what, fn):
        p = self.array(f.value, f.end, elem, level + 1, anc + [f.lenword], what, fn)
        closes(p, f.end, what)

    def fixed(self, e, size, what):
        if e.end - e.value != size:
            raise Damage(f"{what} at {e.start} is {e.end - e.value} bytes, not {size}")

    def string(self, p, limit, level, anc, what):
        f = self.field(p, limit, STRING, level, anc, what)
        if (f.end - f.value) % 2:
            raise Damage(f"{what}: odd string length")
        return f

    def strings(self, e, level, anc):
        if (e.end - e.value) % 2:
            raise Damage("odd string length")

    def string_array(self, p, limit, level, anc, what):
        return self.array(p, limit, STRING, level, anc, what, self.strings)

    def version(self, p, limit, level, anc):
        f = self.field(p, limit, VERSION, level, anc, "version")
        self.fixed(f, 12, "version")
        return f.padend

    def uid(self, p, limit, level, anc):
        f = self.field(p, limit, UID, level, anc, "uid")
        self.fixed(f, 4, "uid")
        return f.padend

    def info(self, p, limit, level, anc):
        f = self.field(p, limit, INFO, level, anc, "info")
        a = anc + [f.lenword]
        q = self.uid(f.value, f.end, level + 1, a)
        q = self.string(q, f.end, level + 1, a, "vendor").padend
        q = self.string_array(q, f.end, level + 1, a, "names")
        q = self.string_array(q, f.end, level + 1, a, "vendor names")
        q = self.version(q, f.end, level + 1, a)
        dt = self.field(q, f.end, DATETIME, level + 1, a, "date and time")
        da = a + [dt.lenword]
        d = self.field(dt.value, dt.end, DATE, level + 2, da, "date")
        self.fixed(d, 4, "date")
        t = self.field(d.padend, dt.end, TIME, level + 2, da, "time")
        self.fixed(t, 3, "time")
        closes(t.end, dt.end, "date and time")
        q = dt.padend
        # The install type, then (in most files) the install flags.
        if f.end - q not in (1, 2):
            raise Damage(f"info holds {f.end - q} bytes after its date and time, not 1 or 2")
        if self.install_type is None:
            self.install_type = self.b[q]
        return f, f.padend

    def expression(self, p, limit, level, anc, depth=0):
        if depth > 64:
            raise Damage("expression nested too deep")
        f = self.field(p, limit, EXPRESSION, level, anc, "expression")
        a = anc + [f.lenword]
        if f.end - f.value < 8:
            raise Damage("expression too short")
        q = f.value + 8
        if q < f.end and u32(self.b, q) == STRING:
            q = self.string(q, f.end, level + 1, a, "expression text").padend
        n = 0
        while q < f.end:
            if n == 2:
                raise Damage(f"expression at {f.start} holds more than two operands")
            q = self.expression(q, f.end, level + 1, a, depth + 1)
            n += 1
        closes(q, f.end, "expression")
        return f.padend

    def hash_(self, p, limit, level, anc):
        f = self.field(p, limit, HASH, level, anc, "hash")
        if f.end - f.value < 4:
            raise Damage("hash too short")
        blob = self.field(f.value + 4, f.end, BLOB, level + 1, anc + [f.lenword], "hash blob")
        closes(blob.end, f.end, "hash")
        return f, blob

    def file_description(self, v, end, level, anc, ctl):
        q = self.string(v, end, level, anc, "target").padend
        q = self.string(q, end, level, anc, "mime").padend
        if self.peek(q, end) == CAPABILITIES:
            c = self.field(q, end, CAPABILITIES, level, anc, "capabilities")
            if (c.end - c.value) % 4:
                raise Damage("capabilities not whole words")
            q = c.padend
        h, blob = self.hash_(q, end, level, anc)
        q = h.padend
        if end - q != 28:
            raise Damage(f"file description at {v} holds {end - q} bytes after its hash, not 28")
        op, opopts, length, ulength, index = struct.unpack_from('<IIQQI', self.b, q)
        self.files.append((ctl, dict(alg=u32(self.b, h.value), hash=self.b[blob.value:blob.end], op=op,
                                     length=length, ulength=ulength, index=index)))

    def install_block(self, p, limit, level, anc, ctl, depth):
        f = self.field(p, limit, INSTALLBLOCK, level, anc, "install block")
        a = anc + [f.lenword]
        q = self.array(f.value, f.end, FILEDESCRIPTION, level + 1, a, "files",
                       lambda e, lv, an: self.file_description(e.value, e.end, lv, an, ctl))
        q = self.array(q, f.end, CONTROLLER, level + 1, a, "embedded",
                       lambda e, lv, an: self.controller(e.value, e.end, lv, an, ctl, depth + 1))
        q = self.array(q, f.end, IF, level + 1, a, "ifs",
                       lambda e, lv, an: self.if_block(e, lv, an, ctl, depth))
        closes(q, f.end, "install block")
        return f.padend

    def if_block(self, e, level, anc, ctl, depth):
        if depth > 64:
            raise Damage("nested too deep")
        q = self.expression(e.value, e.end, level, anc)
        q = self.install_block(q, e.end, level, anc, ctl, depth + 1)

        def elseif(x, lv, an):
            r = self.expression(x.value, x.end, lv, an)
            r = self.install_block(r, x.end, lv, an, ctl, depth + 1)
            closes(r, x.end, "else-if")
        q = self.array(q, e.end, ELSEIF, level, anc, "else-ifs", elseif)
        closes(q, e.end, "if")

    def dependency(self, e, level, anc):
        q = self.uid(e.value, e.end, level, anc)
        if self.peek(q, e.end) == VERSIONRANGE:
            r = self.field(q, e.end, VERSIONRANGE, level, anc, "version range")
            ra = anc + [r.lenword]
            s = self.version(r.value, r.end, level + 1, ra)
            if s < r.end:
                s = self.version(s, r.end, level + 1, ra)
            closes(s, r.end, "version range")
            q = r.padend
        q = self.string_array(q, e.end, level, anc, "dependency names")
        closes(q, e.end, "dependency")

    def chain(self, f, level, anc, top):
        a = anc + [f.lenword]
        sigs = []

        def signature(e, lv, an):
            al = self.field(e.value, e.end, SIGNATUREALGORITHM, lv, an, "algorithm")
            s = self.string(al.value, al.end, lv + 1, an + [al.lenword], "algorithm name")
            closes(s.padend, al.end, "algorithm")
            blob = self.field(al.padend, e.end, BLOB, lv, an, "signature blob")
            closes(blob.padend, e.end, "signature")
            sigs.append((self.b[s.value:s.end].decode('utf-16-le', 'replace'), self.b[blob.value:blob.end]))
        q = self.array(f.value, f.end, SIGNATURE, level + 1, a, "signatures", signature)
        cc = self.field(q, f.end, CERTIFICATECHAIN, level + 1, a, "certificates")
        blob = self.field(cc.value, cc.end, BLOB, level + 2, a + [cc.lenword], "certificate blob")
        closes(blob.padend, cc.end, "certificates")
        closes(cc.padend, f.end, "chain")
        if top:
            self.chains.append((f.start, sigs, self.b[blob.value:blob.end]))

    def controller(self, v, end, level, anc, parent, depth):
        if depth > 32 or len(self.controllers) > 1000:
            raise Damage("too many controllers")
        me = len(self.controllers)
        self.controllers.append([depth, 0, parent])
        _, q = self.info(v, end, level, anc)
        o = self.field(q, end, SUPPORTEDOPTIONS, level, anc, "options")
        self.wrapped(o, level, anc, SUPPORTEDOPTION, "options",
                     lambda e, lv, an: closes(self.string_array(e.value, e.end, lv, an, "option names"),
                                              e.end, "option"))
        la = self.field(o.padend, end, SUPPORTEDLANGUAGES, level, anc, "languages")
        self.wrapped(la, level, anc, LANGUAGE, "languages", lambda e, lv, an: self.fixed(e, 4, "language"))
        pr = self.field(la.padend, end, PREREQUISITES, level, anc, "prerequisites")
        pa = anc + [pr.lenword]
        r = self.array(pr.value, pr.end, DEPENDENCY, level + 1, pa, "devices", self.dependency)
        r = self.array(r, pr.end, DEPENDENCY, level + 1, pa, "dependencies", self.dependency)
        closes(r, pr.end, "prerequisites")
        pp = self.field(pr.padend, end, PROPERTIES, level, anc, "properties")
        self.wrapped(pp, level, anc, PROPERTY, "properties", lambda e, lv, an: self.fixed(e, 8, "property"))
        q = pp.padend
        if self.peek(q, end) == LOGO:
            lg = self.field(q, end, LOGO, level, anc, "logo")
            fd = self.field(lg.value, lg.end, FILEDESCRIPTION, level + 1, anc + [lg.lenword], "logo file")
            self.file_description(fd.value, fd.end, level + 2, anc + [lg.lenword, fd.lenword], me)
            closes(fd.padend, lg.end, "logo")
            q = lg.padend
        q = self.install_block(q, end, level, anc, me, depth)
        while self.peek(q, end) == SIGNATURECERTIFICATECHAIN:
            # An embedded package's own chains are read, not checked.
            c = self.field(q, end, SIGNATURECERTIFICATECHAIN, level, anc, "chain")
            self.chain(c, level, anc, depth == 1)
            q = c.padend
        di = self.field(q, end, DATAINDEX, level, anc, "data index")
        self.fixed(di, 4, "data index")
        self.controllers[me][1] = u32(self.b, di.value)
        closes(di.padend, end, "controller")


class Verdict:
    def __init__(self):
        self.refused = None      # reason the file is damaged (every command refuses)
        self.chains_ok = []      # per chain: its signatures match
        self.files_ok = True
        self.file_fault = None
        self.stale = []          # "controller" / "data"
        self.install_type = None

    @property
    def listing_ok(self):
        return self.refused is None and all(self.chains_ok) and self.files_ok

    def expect(self, command):
        """The exit code signsis should give: -o, -s (signs), -u (unsigns)."""
        if self.refused is not None:
            return 1
        if command == '-o' or command == '-s':
            return 0 if self.listing_ok else 1
        if command == '-u':
            if not self.chains_ok or not self.files_ok:
                return 1
            # A stale controller checksum over a signature that fails.
            if 'controller' in self.stale and not all(self.chains_ok):
                return 1
            return 0
        raise ValueError(command)


def dsa_der(blob):
    """The DER value a DSA signature blob holds, zero bytes after it
    allowed; None if the blob is no such value."""
    if len(blob) < 2 or blob[0] != 0x30:
        return None
    n = blob[1]
    if n & 0x80:
        return None
    if 2 + n > len(blob) or any(blob[2 + n:]):
        return None
    return blob[:2 + n]


def split_certs(blob):
    out = []
    p = 0
    while p < len(blob):
        if blob[p] != 0x30 or p + 2 > len(blob):
            raise Damage("certificate bytes are no whole certificate")
        n = blob[p + 1]
        if n & 0x80:
            k = n & 0x7F
            if k == 0 or k > 4 or p + 2 + k > len(blob):
                raise Damage("certificate length")
            n = int.from_bytes(blob[p + 2:p + 2 + k], 'big')
            h = 2 + k
        else:
            h = 2
        if p + h + n > len(blob):
            raise Damage("certificate cut")
        out.append(blob[p:p + h + n])
        p += h + n
    return out


def tlv(b, p, end):
    """(tag, value start, value end) of the DER element at p: a one-byte
    tag and a definite length in its shortest form."""
    if p + 2 > end or b[p] & 0x1F == 0x1F:
        raise ValueError("tag")
    n, q = b[p + 1], p + 2
    if n & 0x80:
        k = n & 0x7F
        if k == 0 or k > 4 or q + k > end or b[q] == 0:
            raise ValueError("length")
        n = int.from_bytes(b[q:q + k], 'big')
        if n < 0x80:
            raise ValueError("length not in its shortest form")
        q += k
    if q + n > end:
        raise ValueError("element past its parent")
    return b[p], q, q + n


_decoded = {}


def certificate_decodes(der):
    """Whether der is one X.509 certificate as DER gives it, decoded whole:
    every part read (names, times, extensions, key), the algorithm signed
    inside the same as the one outside (a certificate whose two differ
    cannot be verified), and OpenSSL's own decoder taking it too."""
    if der in _decoded:
        return _decoded[der]
    ok = True
    try:
        with warnings.catch_warnings():
            # A serial number that is not positive: read by phones, kept.
            warnings.simplefilter('ignore', CryptographyDeprecationWarning)
            cert = x509.load_der_x509_certificate(der)
        cert.public_key()
        cert.issuer.rfc4514_string()
        cert.subject.rfc4514_string()
        cert.not_valid_before_utc, cert.not_valid_after_utc
        for e in cert.extensions:
            e.value
        tag, v, end = tlv(der, 0, len(der))
        if tag != 0x30 or end != len(der):
            raise ValueError("no certificate")
        tbs = tlv(der, v, end)
        outer = tlv(der, tbs[2], end)
        _, q, tbs_end = tbs
        first = tlv(der, q, tbs_end)
        if first[0] == 0xA0:              # [0] version
            first = tlv(der, first[2], tbs_end)
        inner = tlv(der, first[2], tbs_end)    # after the serial number
        if der[first[2]:inner[2]] != der[tbs[2]:outer[2]]:
            raise ValueError("signature algorithm inside differs from outside")
        ok = subprocess.run(['openssl', 'x509', '-inform', 'DER', '-noout'], input=der,
                            capture_output=True).returncode == 0
    except Exception:
        ok = False
    _decoded[der] = ok
    return ok


def check_signature(cert, alg, sig, signed):
    key = cert.public_key()
    try:
        if alg == RSA_SHA1 and isinstance(key, rsa.RSAPublicKey):
            key.verify(sig, signed, padding.PKCS1v15(), hashes.SHA1())
            return True
        if alg == DSA_SHA1 and isinstance(key, dsa.DSAPublicKey):
            der = dsa_der(sig)
            if der is None:
                return False
            key.verify(der, signed, hashes.SHA1())
            return True
    except (InvalidSignature, ValueError):
        return False
    return False


def elements(b, start, end, elem, what):
    """The elements of the one array of elem elements that fills start..end
    (a data field or a data unit), each element's header in turn."""
    a = header(b, start, end)
    if a.type != ARRAY or a.end - a.value < 4 or u32(b, a.value) != elem:
        raise Damage(f"{what} holds no array of type {elem}")
    closes(a.padend, end, what)
    q = a.value + 4
    while q < a.end:
        e = header(b, q, a.end, typed=False)
        yield e
        q = e.padend


def inflate(alg, data, size):
    if alg == 0:
        if len(data) != size:
            raise Damage("stored size")
        return data
    if alg == 1:
        d = zlib.decompressobj()
        try:
            out = d.decompress(data, size + 1)
        except zlib.error:
            raise Damage("does not inflate")
        if len(out) != size:
            raise Damage("inflates to another size")
        return out
    raise Damage("unknown compression")


def judge(b, record=None):
    v = Verdict()
    try:
        _judge(b, v, record)
    except Damage as d:
        v.refused = str(d)
    except (struct.error, IndexError) as e:
        v.refused = f"cut: {e}"
    return v


def _judge(b, v, record):
    if len(b) < 16 or u32(b, 0) != UID1:
        raise Damage("not a Symbian 9 SIS file")
    c = header(b, 16, len(b))
    if c.type != CONTENTS:
        raise Damage("no contents")
    # Bytes after the contents field are no part of the package (kept as
    # they are by a copy).
    # Contents: checksums (optional), compressed controller, data.
    p = c.value
    sums = {}
    for t in (CONTROLLERCHECKSUM, DATACHECKSUM):
        if p < c.end and u32(b, p) == t:
            f = header(b, p, c.end)
            if f.end - f.value != 2:
                raise Damage("checksum field not 2 bytes")
            sums[t] = (u32(b, f.value) & 0xFFFF)
            p = f.padend
    comp = header(b, p, c.end)
    if comp.type != COMPRESSED or comp.end - comp.value < 12:
        raise Damage("no compressed controller")
    alg, size = struct.unpack_from('<IQ', b, comp.value)
    if size > 64 * 1024 * 1024:
        raise Damage("controller too large")
    ctl = inflate(alg, b[comp.value + 12:comp.end], size)
    data = header(b, comp.padend, c.end)
    if data.type != DATA:
        raise Damage("no data field")
    closes(data.padend, c.end, "contents")
    # The controller.
    cf = header(ctl, 0, len(ctl))
    if cf.type != CONTROLLER:
        raise Damage("no controller field")
    if cf.padend != len(ctl) and cf.end != len(ctl):
        raise Damage("bytes after the controller field")
    w = Walker(ctl, record)
    w.controller(cf.value, cf.end, 0, [], -1, 1)
    v.install_type = w.install_type
    # The data: an array of data units, each an array of file data, each
    # one compressed field.
    units = []
    for u in elements(b, data.value, data.end, DATAUNIT, "data"):
        files = []
        if u.end > u.value:
            for e in elements(b, u.value, u.end, FILEDATA, "data unit"):
                cp = header(b, e.value, e.end)
                if cp.type != COMPRESSED or cp.end - cp.value < 12:
                    raise Damage("file data is no compressed field")
                closes(cp.padend, e.end, "file data")
                files.append(cp)
        units.append(files)
    # Data indexes: relative to the parent's unit; each names a unit.
    unit_of = []
    for depth, index, parent in w.controllers:
        unit_of.append(index + (unit_of[parent] if parent >= 0 else 0))
    for n, u in enumerate(unit_of):
        if u >= len(units) and not (len(units) == 0 and u == 0):
            raise Damage(f"controller {n}'s data index names no data unit ({u} of {len(units)})")
    # Chains.
    for start, sigs, certblob in w.chains:
        certs = split_certs(certblob)
        parsed = []
        for der in certs:
            if not certificate_decodes(der):
                raise Damage("certificate (or its key) does not decode")
            with warnings.catch_warnings():
                warnings.simplefilter('ignore', CryptographyDeprecationWarning)
                parsed.append(x509.load_der_x509_certificate(der))
        ok = bool(sigs) and bool(parsed)
        for alg, sig in sigs:
            if parsed:
                key = parsed[0].public_key()
                if (alg == RSA_SHA1 and not isinstance(key, rsa.RSAPublicKey)) or \
                        (alg == DSA_SHA1 and not isinstance(key, dsa.DSAPublicKey)):
                    raise Damage("algorithm does not fit the key")
            if not ok or not check_signature(parsed[0], alg, sig, ctl[cf.value:start]):
                ok = False
        v.chains_ok.append(ok)
    # Files: each hash over its data.
    preinstalled = v.install_type in (3, 4)
    for ctlno, fd in w.files:
        # A null file, or one that stores nothing, needs no data; a
        # preinstalled package need carry none.
        if fd['op'] == 8 or (preinstalled and not units):
            continue
        # A hash is empty or a SHA-1 digest: any other matches no content,
        # an empty file's neither.
        if fd['hash'] and (fd['alg'] != 1 or len(fd['hash']) != 20):
            v.files_ok = False
            v.file_fault = "hash is no SHA-1 digest"
            continue
        if fd['length'] == 0 and fd['ulength'] == 0:
            continue
        u = unit_of[ctlno]
        if u >= len(units) or fd['index'] >= len(units[u]):
            if preinstalled:
                continue
            v.files_ok = False
            v.file_fault = "no data"
            continue
        cp = units[u][fd['index']]
        falg, fsize = struct.unpack_from('<IQ', b, cp.value)
        try:
            content = inflate(falg, b[cp.value + 12:cp.end], fsize)
        except Damage:
            v.files_ok = False
            v.file_fault = "data does not inflate"
            continue
        if fd['length'] != cp.end - cp.value - 12 or fd['ulength'] != fsize:
            v.files_ok = False
            v.file_fault = "lengths"
        # An executable's hash is not over its stored bytes.
        elif fd['hash'] and content[16:20] != b'EPOC' \
                and hashlib.sha1(content).digest() != fd['hash']:
            v.files_ok = False
            v.file_fault = "hash"
    # Checksums: stale is a note when what they cover passes every other check.
    if CONTROLLERCHECKSUM in sums and sums[CONTROLLERCHECKSUM] != binascii.crc_hqx(b[comp.start:comp.padend], 0):
        v.stale.append('controller')
    if DATACHECKSUM in sums and sums[DATACHECKSUM] != binascii.crc_hqx(b[data.start:data.padend], 0):
        v.stale.append('data')


if __name__ == '__main__':
    for name in sys.argv[1:]:
        with open(name, 'rb') as fh:
            v = judge(fh.read())
        state = 'refused' if v.refused else ('ok' if v.listing_ok else 'fails')
        print(f"{name}: {state} chains={v.chains_ok} files_ok={v.files_ok} {v.file_fault or ''} "
              f"stale={v.stale} {v.refused or ''}")
