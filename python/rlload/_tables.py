"""_tables.py -- what the exports to other tools (pandas, HDF5, neo, dask) read a recording by:
its stretches of rows (the sweeps, and the rows before the first one), the status-data block in
force at a row, the sweep table, and names made unique for tools that need them so."""

from __future__ import annotations

import operator
from typing import Callable, Dict, List, NamedTuple, Optional, Sequence, Set, Tuple

import numpy as np

from ._rlload import Error


class Stretch(NamedTuple):
    """Data rows first to stop - 1, which are sweep `sweep` (from 1), or, as sweep 0, the rows
    before the first sweep start (every row, in a recording without sweeps)."""

    sweep: int
    first: int
    stop: int


def columns(rec, cols, texts: bool = False) -> Tuple[List[int], bool]:
    """The recording's column numbers (from 1) that cols selects, checked, and whether it named
    a single column: names or numbers as data() takes them (all when None), or, with texts, a
    list text of the command line such as "1,3,[5:9]" as the writers take it."""
    if texts and isinstance(cols, (str, bytes)):
        from . import _numbers
        nums, single = _numbers(cols) or list(range(1, len(rec.columns) + 1)), False
    else:
        nums, single = rec._col_numbers(cols)
    for c in nums:
        if not 1 <= c <= len(rec.columns):
            raise Error(f"No such column {c}, number of columns={len(rec.columns)}.")
    return nums, single


def stretches(rec) -> List[Stretch]:
    """Every data row in one stretch or another, in order. The rows before the first sweep start
    belong to no sweep; they are a stretch of their own so that no export loses them."""
    starts = [int(s) for s in rec.sweeps]
    n = rec.nrow
    out = []
    if not starts or starts[0] > 0:
        out.append(Stretch(0, 0, starts[0] if starts else n))
    for k, first in enumerate(starts):
        out.append(Stretch(k + 1, first, starts[k + 1] if k + 1 < len(starts) else n))
    return out


def in_force(rec, rows) -> np.ndarray:
    """For each data row, the index of the status-data block in force there: the last block
    that stood at or before it; -1 where none did."""
    return np.searchsorted(rec.status["row"], rows, side="right") - 1


def is_sweep_marker(marker) -> np.ndarray:
    """Whether each marker is one of a sweep start: from 1e20 up to 1e21, compared as the reader
    compares them, widened to double."""
    m = np.asarray(marker, dtype=np.float64)
    return (m >= 1e20) & (m < 1e21)


def sweep_start_blocks(rec) -> np.ndarray:
    """The index of the status-data block that starts each sweep. A sweep marker starts a sweep
    unless the row before it was one too: a run of them with nothing between starts one sweep,
    while data rows or a block of another kind between them make two."""
    st = rec.status
    sweep = is_sweep_marker(st["marker"])
    rows = st["row"]
    starts = []
    fresh = True
    for b in range(len(st)):
        if rows[b] > (rows[b - 1] if b else 0):
            fresh = True  # data rows stood between
        if sweep[b]:
            if fresh:
                starts.append(b)
            fresh = False
        else:
            fresh = True
    return np.array(starts, dtype=np.int64)


def item_fields(rec) -> List[str]:
    """The names of the status items' fields in rec.status, in item order."""
    return list(rec.status.dtype.names[3:])


def chosen_items(rec, items) -> List[str]:
    """The item fields that items names: None (none), True (all), an item (its field name, or
    its number from 1) or several."""
    fields = item_fields(rec)
    if items is None or items is False:
        return []
    if items is True:
        return fields
    if isinstance(items, (str, bytes, int, np.integer)):
        items = [items]
    out = []
    for it in items:
        if isinstance(it, bytes):
            it = it.decode("latin-1")
        if isinstance(it, str):
            if it not in fields:
                raise Error(f"No such status item {it!r}; the recording's items are: " + ", ".join(fields))
            out.append(it)
        else:
            n = operator.index(it)
            if not 1 <= n <= len(fields):
                raise Error(f"No such status item {n}, number of items={len(fields)}.")
            out.append(fields[n - 1])
    return out


def values_in_force(rec, field: str, at: np.ndarray) -> np.ndarray:
    """The values of item field at the blocks indexed by at (from in_force): NaN where no block
    was in force, rather than a value that no block gave."""
    v = rec.status[field]
    out = np.full(len(at), np.nan, dtype=np.float32)
    ok = at >= 0
    out[ok] = v[at[ok]]
    return out


def sweep_table(rec) -> Dict[str, np.ndarray]:
    """One entry per sweep: sweep (from 1), first_row, nrows, then every item's value in force
    at the sweep's first row."""
    starts = np.asarray(rec.sweeps, dtype=np.int64)
    stops = np.append(starts[1:], rec.nrow).astype(np.int64)
    table = {"sweep": np.arange(1, len(starts) + 1, dtype=np.int32), "first_row": starts, "nrows": stops - starts}
    at = in_force(rec, starts)
    fields = item_fields(rec)
    for f, name in zip(fields, unique_names(fields, set(table), "item")):
        table[name] = values_in_force(rec, f, at)
    return table


def unique_names(names: Sequence[str], used: Set[str], fallback: str, numbers: Optional[Sequence[int]] = None,
                 usable: Callable[[str], bool] = bool) -> List[str]:
    """The names made unique among themselves and against used (which gains them): a name that
    is not usable or already taken becomes fallback<n>, n its number (numbers, by default its
    place counted from 1), with trailing underscores until it is free."""
    out = []
    for n, name in zip(numbers or range(1, len(names) + 1), names):
        f = name if usable(name) and name not in used else f"{fallback}{n}"
        while f in used:
            f = f + "_"
        used.add(f)
        out.append(f)
    return out
