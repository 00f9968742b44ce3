#!/usr/bin/env python3
"""Mutation run of signsis against the strict reader of strict_sisx.py.

Takes every readable Symbian 9 fixture, unsigned and signed (signsis signs
each with an RSA and a DSA key made here), damages it at every level of its
controller (an unknown, duplicated, removed or retyped field, an array of
another element type, bytes after a structure's last member, a flipped
byte, a data index naming no unit), in its checksums and in its data, and
runs signsis -o, -s and -u over each case. Each exit code must be the one
the strict reader gives; no run may crash, hang or change its input.

    python3 fuzz/signsis/mutation_run.py BUILD_DIR [--per-seed N] [--seed S]

Prints the figures and the first disagreements; exits 1 when any.
"""
import argparse
import collections
import concurrent.futures
import hashlib
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
import binascii

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import strict_sisx as sx  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', '..', '..', 'shared', 'fixtures', 'sisx')


def u32(b, p):
    return struct.unpack_from('<I', b, p)[0]


def put32(b, p, v):
    struct.pack_into('<I', b, p, v & 0xFFFFFFFF)


class Package:
    """A file split into what the mutator changes: the inflated controller
    and the rest, put back together with fresh or kept checksums."""

    def __init__(self, b):
        self.b = b
        c = sx.header(b, 16, len(b))
        p = c.value
        self.sums = {}
        while True:
            f = sx.header(b, p, c.end)
            if f.type in (sx.CONTROLLERCHECKSUM, sx.DATACHECKSUM):
                self.sums[f.type] = b[f.value:f.end]
            elif f.type == sx.COMPRESSED:
                self.alg, size = struct.unpack_from('<IQ', b, f.value)
                self.ctl = sx.inflate(self.alg, b[f.value + 12:f.end], size)
            elif f.type == sx.DATA:
                self.data = b[f.start:f.padend]
                break
            p = f.padend

    def file(self, ctl=None, fresh=True, data=None):
        ctl = self.ctl if ctl is None else ctl
        data = self.data if data is None else data
        stored = zlib.compress(bytes(ctl)) if self.alg == 1 else bytes(ctl)
        comp = struct.pack('<IQ', self.alg, len(ctl)) + stored
        comp = struct.pack('<II', sx.COMPRESSED, len(comp)) + comp + b'\0' * (-len(comp) % 4)
        out = b''
        for t in (sx.CONTROLLERCHECKSUM, sx.DATACHECKSUM):
            if t in self.sums:
                if fresh:
                    crc = binascii.crc_hqx(comp if t == sx.CONTROLLERCHECKSUM else data, 0)
                    value = struct.pack('<H', crc)
                else:
                    value = self.sums[t]
                out += struct.pack('<II', t, 2) + value + b'\0\0'
        contents = out + comp + data
        return self.b[:16] + struct.pack('<II', sx.CONTENTS, len(contents)) + contents


def adjust(buf, lenwords, delta):
    for w in lenwords:
        put32(buf, w, u32(buf, w) + delta)


def splice(ctl, at, remove, insert, lenwords):
    buf = bytearray(ctl)
    adjust(buf, lenwords, len(insert) - remove)
    return bytes(buf[:at]) + insert + bytes(buf[at + remove:])


def controller_mutations(pkg, rnd, per_seed):
    """(name, level, controller bytes) for damage at every level."""
    record = []
    w = sx.Walker(pkg.ctl, record)
    cf = sx.header(pkg.ctl, 0, len(pkg.ctl))
    w.controller(cf.value, cf.end, 1, [cf.lenword], -1, 1)
    out = []
    ctl = pkg.ctl
    unknown = struct.pack('<II', 99, 0)
    for f, level, anc in record:
        anc = list(anc)
        typed = f.type is not None and ctl[f.start:f.start + 4] == struct.pack('<I', f.type) \
            and f.lenword == f.start + 4
        inner = anc + [f.lenword]
        cases = []
        cases.append(('unknown after', splice(ctl, f.padend, 0, unknown, anc)))
        cases.append(('duplicate', splice(ctl, f.padend, 0, ctl[f.start:f.padend], anc)))
        cases.append(('remove', splice(ctl, f.start, f.padend - f.start, b'', anc)))
        if f.padend == f.end:
            cases.append(('unknown inside', splice(ctl, f.end, 0, unknown, inner)))
            cases.append(('bytes after last member', splice(ctl, f.end, 0, b'\0\0\0\0', inner)))
        if typed:
            b = bytearray(ctl)
            put32(b, f.start, rnd.choice([99, f.type + 1, sx.STRING, sx.ARRAY]))
            cases.append(('retype', bytes(b)))
        if f.type == sx.ARRAY and f.end - f.value >= 4:
            b = bytearray(ctl)
            put32(b, f.value, u32(ctl, f.value) + 1)
            cases.append(('element type', bytes(b)))
        if f.end > f.value:
            b = bytearray(ctl)
            b[rnd.randrange(f.value, f.end)] ^= 1 << rnd.randrange(8)
            cases.append(('flip', bytes(b)))
        b = bytearray(ctl)
        put32(b, f.lenword, u32(ctl, f.lenword) + rnd.choice([-4, -1, 1, 4]))
        cases.append(('length', bytes(b)))
        if f.type == sx.DATAINDEX:
            for v in (1, 2, 5, 131072, 1 << 31):
                b = bytearray(ctl)
                put32(b, f.value, v)
                cases.append((f'data index {v}', bytes(b)))
        for name, c in cases:
            out.append((f'{name} (type {f.type})', level, c))
    # Every level is kept; within one, a sample.
    by_level = collections.defaultdict(list)
    for case in out:
        by_level[case[1]].append(case)
    chosen = []
    share = max(8, per_seed // max(1, len(by_level)))
    for level in sorted(by_level):
        cases = by_level[level]
        rnd.shuffle(cases)
        chosen += cases[:share]
    return chosen


def file_mutations(pkg, rnd):
    """Damage outside the controller: checksums, data, cuts, bytes."""
    out = []
    fresh = pkg.file()
    for t in (sx.CONTROLLERCHECKSUM, sx.DATACHECKSUM):
        if t in pkg.sums:
            b = bytearray(fresh)
            at = fresh.index(struct.pack('<II', t, 2)) + 8
            b[at] ^= 0x5A
            out.append((f'checksum {t} flipped', 0, bytes(b)))
            b2 = bytearray(b)
            b2[at + 2:at + 4] = b'\1\0'   # the field's padding
            out.append((f'checksum {t} flipped, padding', 0, bytes(b2)))
    data = bytearray(pkg.data)
    for k in range(6):
        if len(data) > 16:
            d = bytearray(data)
            d[rnd.randrange(8, len(d))] ^= 1 << rnd.randrange(8)
            out.append(('data byte, fresh checksums', 0, pkg.file(data=bytes(d))))
            out.append(('data byte, stale checksums', 0, pkg.file(data=bytes(d), fresh=False)))
    for k in range(6):
        b = bytearray(fresh)
        b[rnd.randrange(16, len(b))] ^= 1 << rnd.randrange(8)
        out.append(('file byte', 0, bytes(b)))
    out.append(('cut', 0, fresh[:rnd.randrange(16, len(fresh))]))
    out.append(("tail", 0, fresh + b"\0\0\0\0"))
    return out


def run(tool, args, timeout=60):
    try:
        p = subprocess.run([tool] + args, capture_output=True, timeout=timeout)
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        return 'hang', b'', b''


def make_keys(work):
    keys = {}
    for kind in ('rsa', 'dsa'):
        key, cert = os.path.join(work, f'{kind}.key'), os.path.join(work, f'{kind}.cer')
        if kind == 'rsa':
            subprocess.run(['openssl', 'genrsa', '-out', key, '1024'], check=True, capture_output=True)
        else:
            prm = os.path.join(work, 'dsa.prm')
            subprocess.run(['openssl', 'dsaparam', '-out', prm, '1024'], check=True, capture_output=True)
            subprocess.run(['openssl', 'gendsa', '-out', key, prm], check=True, capture_output=True)
        subprocess.run(['openssl', 'req', '-new', '-x509', '-key', key, '-out', cert, '-days', '3650',
                        '-subj', f'/CN=mutation {kind}', '-sha1'], check=True, capture_output=True)
        keys[kind] = (cert, key)
    return keys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('--per-seed', type=int, default=300)
    ap.add_argument('--seed', type=int, default=122)
    ap.add_argument('--jobs', type=int, default=4)
    a = ap.parse_args()
    tool = os.path.join(os.path.abspath(a.build), 'bin', 'signsis')
    rnd = random.Random(a.seed)
    work = tempfile.mkdtemp(prefix='signsis-mutation-')
    keys = make_keys(work)
    # Seeds: every fixture the strict reader reads, and each signed.
    seeds = []
    for name in sorted(os.listdir(FIXTURES)):
        path = os.path.join(FIXTURES, name)
        if not name.lower().endswith('.sis'):
            continue
        b = open(path, 'rb').read()
        if sx.judge(b).refused:
            continue
        seeds.append((name, b))
        for kind in ('rsa', 'dsa'):
            out = os.path.join(work, f'{kind}-{name}')
            cert, key = keys[kind]
            code, so, se = run(tool, [f'-c{kind[0]}', '-s', path, out, cert, key])
            if code == 0:
                seeds.append((f'{name} +{kind}', open(out, 'rb').read()))
            else:
                print(f'seed {name} not signed with {kind}: {so!r} {se!r}')
    cases = []
    for name, b in seeds:
        pkg = Package(b)
        for what, level, ctl in controller_mutations(pkg, rnd, a.per_seed):
            cases.append((name, what, level, pkg.file(ctl=ctl)))
            if pkg.sums and rnd.random() < 0.25:
                cases.append((name, what + ', stale checksums', level, pkg.file(ctl=ctl, fresh=False)))
        for what, level, f in file_mutations(pkg, rnd):
            cases.append((name, what, level, f))
    print(f'{len(seeds)} seeds, {len(cases)} cases')

    counts = collections.Counter()
    problems = []

    def one(i, case):
        name, what, level, data = case
        d = os.path.join(work, f'c{i}')
        os.mkdir(d)
        src = os.path.join(d, 'in.sis')
        with open(src, 'wb') as fh:
            fh.write(data)
        digest = hashlib.sha256(data).digest()
        try:
            v = sx.judge(data)
        except Exception as e:  # a fault of the strict reader itself
            v = sx.Verdict()
            v.refused = f'strict reader failed: {e!r}'
            v.crashed = True
        res = []
        cert, key = keys['rsa']
        for cmd, args in (('-o', ['-o', src]), ('-s', ['-cr', '-s', src, os.path.join(d, 's.sis'), cert, key]),
                          ('-u', ['-u', src, os.path.join(d, 'u.sis')])):
            code, so, se = run(tool, args)
            want = v.expect(cmd)
            res.append((cmd, code, want, so, se))
        changed = hashlib.sha256(open(src, 'rb').read()).digest() != digest
        shutil.rmtree(d, ignore_errors=True)
        return case, v, res, changed

    with concurrent.futures.ThreadPoolExecutor(a.jobs) as ex:
        for case, v, res, changed in ex.map(lambda ic: one(*ic), enumerate(cases)):
            name, what, level, _ = case
            counts['cases'] += 1
            if counts['cases'] % 250 == 0:
                print(f"{counts['cases']} cases done", flush=True)
            if getattr(v, 'crashed', False):
                problems.append(f'{name}: {what}: {v.refused}')
            counts['refused by the strict reader' if v.refused else 'accepted by the strict reader'] += 1
            counts[f'level {level}'] += 1
            if '+' in name:
                counts['signed cases'] += 1
            if changed:
                problems.append(f'{name}: {what}: input changed')
            for cmd, code, want, so, se in res:
                counts['runs'] += 1
                if code not in (0, 1):
                    problems.append(f'{name}: {what}: {cmd} ended {code}: {se[-300:]!r}')
                elif code != want:
                    counts[f'disagree {cmd}'] += 1
                    problems.append(f'{name}: {what}: {cmd} exit {code}, strict reader says {want} '
                                    f'({v.refused or ("chains " + str(v.chains_ok) + " files " + str(v.files_ok) + " stale " + str(v.stale))}); '
                                    f'signsis: {(so + se)[-300:]!r}')
                else:
                    counts[f'agree {cmd} exit {code}'] += 1
    shutil.rmtree(work, ignore_errors=True)
    for k in sorted(counts):
        print(f'{k}: {counts[k]}')
    print(f'problems: {len(problems)}')
    for p in problems[:40]:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
