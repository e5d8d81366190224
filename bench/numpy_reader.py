"""numpy_reader.py -- an RL reader written the way a scientist would write one with NumPy, the
point of comparison of the Python module's benchmark: the header walked with struct, each column
taken with np.frombuffer and its five-byte floats decoded with vectorised arithmetic, the scale
factors applied, the status-data block rows found in the first column and dropped.

It knows the common case only (it ignores the identity tolerance of columns loaded without
status data, and markers below 1e20), which is what such a reader does.

    python3 bench/numpy_reader.py FILE   # prints the shape and a checksum
"""
import struct
import sys

import numpy as np


def read_rl(path):
    with open(path, "rb") as f:
        buf = f.read()
    pos = 6

    def integer():
        nonlocal pos
        v = struct.unpack(">i", buf[pos + 1:pos + 5])[0]
        pos += 5
        return v

    def five(b):
        # b: bytes of one five-byte float
        frac = b[0] | b[1] << 8 | b[2] << 16 | (b[3] & 0x7F) << 24
        if b[4] == 0:
            return 0.0
        v = (1 + frac / 2**31) * 2.0 ** (b[4] - 129)
        return -v if b[3] & 0x80 else v

    def number():
        nonlocal pos
        v = five(buf[pos + 1:pos + 6])
        pos += 6
        return v

    def line():
        nonlocal pos
        end = buf.index(b"\n", pos)
        s = buf[pos:end].decode("latin-1")
        pos = end + 1
        return s

    ncol, nrow, doffset = integer(), integer(), integer()
    line(), line(), number(), number()
    cols = []
    for _ in range(ncol):
        name = line()
        kind = buf[pos]
        pos += 1
        f1, o1, f2, o2, e1, e2 = (number() for _ in range(6))
        pos += 2
        cols.append((name, kind, f2, o2))
    nlines = buf[pos]
    pos += 1
    for _ in range(nlines):
        line()
    pos += 1
    version = integer()
    integer(), integer()
    nsd = integer() if version >= 3 else 3

    data = np.empty((nrow, ncol), np.float32)
    at = doffset
    for j, (name, kind, f2, o2) in enumerate(cols):
        if kind == 0x95:
            b = np.frombuffer(buf, np.uint8, 5 * nrow, at).reshape(nrow, 5)
            frac = (b[:, 0].astype(np.int64) | b[:, 1].astype(np.int64) << 8 | b[:, 2].astype(np.int64) << 16
                    | (b[:, 3] & 0x7F).astype(np.int64) << 24)
            v = (1 + frac / 2.0**31) * np.exp2(b[:, 4].astype(np.float64) - 129)
            v = np.where(b[:, 3] & 0x80, -v, v)
            v[b[:, 4] == 0] = 0
            at += 5 * nrow
        else:
            v = np.frombuffer(buf, "<i2", nrow, at).astype(np.float64)
            at += 2 * nrow
        data[:, j] = v * f2 + o2

    # Status-data blocks: a marker of 1e20 or more in column 1, then enough rows for the items.
    if nsd >= 0 and ncol > 1:
        per_block = 1 if nsd == 0 else -(-nsd // (ncol - 1))
        marks = np.flatnonzero(data[:, 0] >= 1e20)
        drop = (marks[:, None] + np.arange(per_block)).ravel()
        data = np.delete(data, drop[drop < nrow], axis=0)
    return [c[0] for c in cols], data


if __name__ == "__main__":
    names, data = read_rl(sys.argv[1])
    print(data.shape, float(data.astype(np.float64).sum()))
