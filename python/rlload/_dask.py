"""_dask.py -- a recording as a lazy dask array: each chunk is read through the reading API by the
worker that computes it, so that a recording larger than memory can be reduced on a
dask.distributed cluster; open_many stacks recordings of one shape. A task holds the recording as
its path and selection, never its values."""

from __future__ import annotations

import collections
import os
import threading
from typing import List, Tuple

import numpy as np

from . import _tables
from ._optional import need
from ._rlload import Error

# A chunk of "sweep" chunks holds at most this many values (16 MiB of float32), so that a long
# sweep, or a recording without sweeps, is still cut into pieces a worker can hold.
MAX_CHUNK_VALUES = 1 << 22
# Recordings a worker process keeps open for the tasks that come after: opening one reads its
# first column whole, for the status data.
OPEN_RECORDINGS = 32


def _identity(path: str) -> Tuple[int, int]:
    # Size and modification time, which every host that mounts the file sees alike.
    st = os.stat(path)
    return st.st_size, st.st_mtime_ns


class _Source:
    """The recording of a task: path, the file columns it was opened with, and what the file
    was when the array was made, checked before a worker reads, so that it never reads another
    file that has taken the name since. In the process that made the array it is the Recording
    itself; it travels to other processes as its path and selection."""

    def __init__(self, path: str, cols, identity, nrow: int, columns: Tuple[str, ...], rec=None):
        self.path, self.cols, self.identity, self.nrow, self.columns = path, cols, identity, nrow, columns
        self._rec = rec

    def __reduce__(self):
        return (_Source, (self.path, self.cols, self.identity, self.nrow, self.columns))

    def recording(self):
        if self._rec is not None:
            return self._rec
        return _opened(self)


_open: "collections.OrderedDict" = collections.OrderedDict()
_open_lock = threading.Lock()


def _changed(src: _Source) -> Error:
    return Error(f"The recording {src.path} has changed since its dask array was made")


def _opened(src: _Source):
    from . import Recording

    # Asked at every task: a file rewritten in place would otherwise be read through the
    # recording kept open for it.
    if _identity(src.path) != src.identity:
        raise _changed(src)
    key = (src.path, src.cols, src.identity)
    with _open_lock:
        rec = _open.get(key)
        if rec is not None:
            _open.move_to_end(key)
            return rec
    rec = Recording(src.path, None if src.cols is None else list(src.cols))
    if _identity(src.path) != src.identity or rec.nrow != src.nrow or tuple(rec.columns) != src.columns:
        raise _changed(src)
    with _open_lock:
        _open[key] = rec
        # Dropped, not closed: a task on another thread may still be reading it; its file is
        # closed when the last task lets go of it.
        while len(_open) > OPEN_RECORDINGS:
            _open.popitem(last=False)
    return rec


def _read(src: _Source, nums: List[int], single: bool, lo: int, hi: int) -> np.ndarray:
    a = src.recording().data(nums, rows=(lo, hi))
    return a[:, 0] if single else a


def _even(n: int, most: int) -> List[int]:
    parts = -(-n // most)
    return [n * (i + 1) // parts - n * i // parts for i in range(parts)]


def row_chunks(rec, chunks, ncols: int) -> Tuple[int, ...]:
    n = rec.nrow
    if isinstance(chunks, str):
        if chunks != "sweep":
            raise ValueError(f"chunks must be 'sweep', a number of rows or a tuple of row counts, not {chunks!r}")
        most = max(1, MAX_CHUNK_VALUES // max(1, ncols))
        rows = [m for s in _tables.stretches(rec) if s.stop > s.first for m in _even(s.stop - s.first, most)]
    elif isinstance(chunks, (int, np.integer)) and not isinstance(chunks, bool):
        if chunks < 1:
            raise ValueError(f"chunks must be at least 1 row, not {chunks}")
        rows = [int(chunks)] * (n // chunks) + ([n % chunks] if n % chunks else [])
    else:
        rows = [int(c) for c in chunks]
        if sum(rows) != n or any(c < 0 for c in rows):
            raise ValueError(f"chunks must be row counts that add up to the recording's {n} rows")
    return tuple(rows) or (0,)


def _source(rec, keep: bool) -> _Source:
    # Workers may run in another folder: the path they open is absolute.
    path = os.path.abspath(os.fsdecode(rec.path))
    cols = None if rec._cols_arg is None else tuple(rec._cols_arg)
    return _Source(path, cols, _identity(path), rec.nrow, tuple(rec.columns), rec if keep else None)


def _array(rec, src: _Source, cols, chunks):
    da = need("dask.array", "Recording.to_dask", "python3-dask")
    from dask.base import tokenize

    nums, single = _tables.columns(rec, cols)
    rows = row_chunks(rec, chunks, len(nums))
    name = "rlload-" + tokenize(src.path, src.cols, src.identity, nums, single, rows)
    graph = {}
    lo = 0
    for i, m in enumerate(rows):
        graph[(name, i) if single else (name, i, 0)] = (_read, src, nums, single, lo, lo + m)
        lo += m
    shape_chunks = (rows,) if single else (rows, (len(nums),))
    meta = np.empty((0,) * len(shape_chunks), dtype=np.float32)
    return da.Array(graph, name, chunks=shape_chunks, dtype=np.float32, meta=meta)


def to_dask(rec, cols=None, chunks="sweep"):
    return _array(rec, _source(rec, keep=True), cols, chunks)


def open_many(paths, cols=None, chunks="sweep"):
    da = need("dask.array", "rlload.open_many", "python3-dask")
    from . import Recording
    from ._convert import _paths_of

    files = _paths_of(paths)
    if not files:
        raise ValueError("open_many needs at least one recording")
    arrays = []
    first = None
    for path in files:
        rec = Recording(path, cols)
        if first is None:
            first = (path, rec.nrow, rec.columns)
        elif (rec.nrow, rec.columns) != first[1:]:
            raise Error(f"{path} has {rec.nrow} rows of columns {', '.join(rec.columns)}, {first[0]} "
                        f"{first[1]} rows of columns {', '.join(first[2])}: open_many stacks recordings "
                        f"of one shape")
        # Only the path and selection are kept: a thousand recordings must not hold a thousand
        # open files.
        arrays.append(_array(rec, _source(rec, keep=False), None, chunks))
    return da.stack(arrays)
