"""_pandas.py -- a recording as pandas data frames: its values in long form (a row per data row,
with its sweep, its row within the sweep and the status values in force), the sweep table and
the status-data blocks. pandas is needed only here."""

from __future__ import annotations

import numpy as np

from . import _tables
from ._optional import need


def _pd():
    return need("pandas", "rlload's data frames (to_dataframe, sweep_table, status_frame)", "python3-pandas")


def to_dataframe(rec, cols=None, sweeps=None, status=None):
    from . import _is_int

    pd = _pd()
    nums = _tables.columns(rec, cols)[0]
    if sweeps is None:
        parts = _tables.stretches(rec)
        values = rec.data(nums)
    else:
        ks = [sweeps] if _is_int(sweeps) else [int(k) for k in sweeps]
        parts = [_tables.Stretch(k, *rec.sweep_range(k)) for k in ks]
        values = rec.data(nums, sweep=ks) if ks else np.empty((0, len(nums)), np.float32)
    items = _tables.chosen_items(rec, status)

    used = {"sweep", "row"}
    names = _tables.unique_names([rec.columns[c - 1] for c in nums], used, "col", numbers=nums)
    # The values as read, not copied: pandas keeps a two-dimensional array as its block.
    df = pd.DataFrame(values, columns=names, copy=False)

    lengths = np.array([p.stop - p.first for p in parts], dtype=np.int64)
    offsets = np.cumsum(lengths) - lengths
    df.insert(0, "sweep", np.repeat(np.array([p.sweep for p in parts], dtype=np.int64), lengths))
    row = np.arange(len(df), dtype=np.int64) - np.repeat(offsets, lengths)
    df.insert(1, "row", row)
    if items:
        at = _tables.in_force(rec, row + np.repeat(np.array([p.first for p in parts], dtype=np.int64), lengths))
        numbers = [_tables.item_fields(rec).index(f) + 1 for f in items]
        for field, name in zip(items, _tables.unique_names(items, used, "item", numbers=numbers)):
            df[name] = _tables.values_in_force(rec, field, at)
    return df


def sweep_table(rec):
    pd = _pd()
    return pd.DataFrame(_tables.sweep_table(rec)).set_index("sweep")


def status_frame(rec):
    pd = _pd()
    st = rec.status
    return pd.DataFrame({name: st[name] for name in st.dtype.names},
                        index=pd.RangeIndex(1, len(st) + 1, name="block"))
