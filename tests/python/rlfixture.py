"""rlfixture.py -- the Python tests' own RL files: a small description (columns and types,
factors, rows of stored values with markers, header lines, items, format version) written byte
for byte as the format lays them out, and an RL file read back (for the command line's RL
output). It shares no code with the system, so that a fault there cannot hide in both."""

import dataclasses
import struct
from typing import List, Optional, Sequence

import numpy as np


def f32_bits(v: float) -> int:
    return struct.unpack("<I", struct.pack("<f", v))[0]


def value5(v: float) -> bytes:
    """The five-byte form of the binary32 nearest v: b0 zero, the 23 fraction bits above it,
    the sign on top of b3, the exponent byte the binary32 one plus 2 (0 for +0 alone)."""
    b = f32_bits(v)
    e = ((b >> 23) & 0xFF) + (2 if b != 0 else 0)
    assert e <= 255, "no five-byte form"
    frac = b & 0x7FFFFF
    return bytes([0, frac & 0xFF, (frac >> 8) & 0xFF, ((b >> 31) << 7) | (frac >> 16), e])


def value2(v: float) -> bytes:
    a = int(v)  # toward zero
    return struct.pack("<H", a & 0xFFFF)


def typed_int(v: int) -> bytes:
    return b"\x40" + struct.pack(">i", v)


def typed_float(v: float) -> bytes:
    return b"\x80" + value5(v)


@dataclasses.dataclass
class Col:
    name: str = "c"
    type: int = 0x95
    f1: float = 1
    o1: float = 0
    f2: float = 1
    o2: float = 0
    extra1: float = 0
    extra2: float = 0


@dataclasses.dataclass
class Itm:
    code: int = 0
    f1: float = 1
    o1: float = 0
    f2: float = 1
    o2: float = 0
    name: str = ""


@dataclasses.dataclass
class RLFile:
    cols: List[Col]
    rows: List[Sequence[float]]  # stored values, row by row (short rows padded with 0)
    items: List[Itm] = dataclasses.field(default_factory=list)
    header: List[str] = dataclasses.field(default_factory=list)
    title: str = "abc"
    label: str = ""
    version: int = 4
    nsd: Optional[int] = None  # written instead of len(items) when set

    def header_bytes(self, doffset: int) -> bytes:
        out = [b"\x00\x04AtAd", typed_int(len(self.cols)), typed_int(len(self.rows)), typed_int(doffset),
               self.title.encode("latin-1") + b"\n", self.label.encode("latin-1") + b"\n",
               typed_float(0), typed_float(0)]
        for c in self.cols:
            out.append(c.name.encode("latin-1") + b"\n" + bytes([c.type]))
            out += [typed_float(x) for x in (c.f1, c.o1, c.f2, c.o2, c.extra1, c.extra2)]
            out.append(b"\x00\x00")
        out.append(bytes([len(self.header)]))
        out += [h.encode("latin-1") + b"\n" for h in self.header]
        out += [b"\x00", typed_int(self.version), typed_int(0), typed_int(0)]
        if self.version >= 3:
            out.append(typed_int(len(self.items) if self.nsd is None else self.nsd))
            for it in self.items:
                out += [typed_int(it.code)] + [typed_float(x) for x in (it.f1, it.o1, it.f2, it.o2)]
            if self.version >= 4:
                out += [it.name.encode("latin-1") + b"\n" for it in self.items]
        return b"".join(out)

    def bytes(self) -> bytes:
        head = self.header_bytes(0)
        head = self.header_bytes(len(head))
        data = []
        for j, c in enumerate(self.cols):
            enc = value5 if c.type == 0x95 else value2
            data += [enc(r[j] if j < len(r) else 0.0) for r in self.rows]
        return head + b"".join(data)

    def write(self, path) -> str:
        with open(path, "wb") as f:
            f.write(self.bytes())
        return str(path)


def block(ncol: int, marker: float, items: Sequence[float]) -> List[List[float]]:
    """The rows of one status-data block of a file of ncol columns: the marker in column 1 of
    the first row, the items row by row in columns 2 to ncol, unused cells 0."""
    per = ncol - 1
    nrows = max(1, -(-len(items) // per)) if per else 1
    rows = [[0.0] * ncol for _ in range(nrows)]
    rows[0][0] = marker
    for q, v in enumerate(items):
        rows[q // per][1 + q % per] = v
    return rows


# -- reading an RL file back (the command line's RL output) -------------------------------------


def decode5(raw: np.ndarray) -> np.ndarray:
    """Five-byte floats (n x 5 uint8) to binary32: the 31 fraction bits rounded to 23 (halves
    away from zero), the exponent byte less 2."""
    lo = raw[:, 0].astype(np.uint32) | (raw[:, 1].astype(np.uint32) << 8) | \
        (raw[:, 2].astype(np.uint32) << 16) | (raw[:, 3].astype(np.uint32) << 24)
    E = raw[:, 4].astype(np.uint32)
    e = np.where(E >= 2, E - 2, 0).astype(np.uint32)
    m = ((lo & 0x7FFFFFFF) + 0x80) >> 8
    bits = (lo & 0x80000000) | ((e << 23) + m)
    return bits.astype(np.uint32).view(np.float32)


class Reader:
    def __init__(self, data: bytes):
        self.b, self.p = data, 0

    def byte(self) -> int:
        v = self.b[self.p]
        self.p += 1
        return v

    def int(self) -> int:
        assert self.byte() == 0x40
        v = struct.unpack(">i", self.b[self.p:self.p + 4])[0]
        self.p += 4
        return v

    def float(self) -> float:
        assert self.byte() == 0x80
        v = decode5(np.frombuffer(self.b, np.uint8, 5, self.p).reshape(1, 5))[0]
        self.p += 5
        return float(v)

    def line(self) -> str:
        e = self.b.index(b"\n", self.p)
        s = self.b[self.p:e].decode("latin-1")
        self.p = e + 1
        return s


def read_rl(path):
    """An RL file as (column names, values as float32 nrow x ncol, stored as they are: the
    command line's RL output holds converted values with f2 1 and o2 0)."""
    data = open(path, "rb").read()
    r = Reader(data)
    assert data[:6] == b"\x00\x04AtAd"
    r.p = 6
    ncol, nrow, doffset = r.int(), r.int(), r.int()
    r.line(), r.line(), r.float(), r.float()
    names, types = [], []
    for _ in range(ncol):
        names.append(r.line())
        types.append(r.byte())
        f = [r.float() for _ in range(6)]
        assert f[2] == 1 and f[3] == 0
        r.p += 2
    out = np.empty((nrow, ncol), np.float32)
    pos = doffset
    for j, t in enumerate(types):
        assert t == 0x95
        out[:, j] = decode5(np.frombuffer(data, np.uint8, 5 * nrow, pos).reshape(nrow, 5))
        pos += 5 * nrow
    assert pos == len(data)
    return names, out
