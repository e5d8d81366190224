"""plot: sweeps of a recording drawn with matplotlib, which is needed only here."""

from __future__ import annotations

import operator
import os
from typing import Sequence, Union

import numpy as np

_HOW_TO_GET = ("rlload.plot draws with matplotlib, which is not installed. On Debian: "
               "apt-get install python3-matplotlib (a venv made with --system-site-packages sees it too).")


def _pyplot():
    try:
        import matplotlib.pyplot as plt
    except ImportError:
        raise ImportError(_HOW_TO_GET) from None
    return plt


def _sweep_xcol(rec, start: int) -> int:
    """The x column named by the status-data block in force at a sweep's first row: the last
    block at or before it, or the first block."""
    st = rec.status
    if len(st) == 0:
        return 0
    i = int(np.searchsorted(st["row"][1:], start, side="right"))
    return int(st["xcol"][i])


def plot(rec, sweep: Union[None, int, Sequence[int]] = None, cols=None, x=None, ax=None, **line_options):
    """Draws sweeps of the recording rec: one line per sweep and column, on ax (a new figure's
    axes when None); returns the axes.

    sweep: a sweep number (from 1) or several; all sweeps when None (all rows when the
        recording has no sweeps).
    cols: the columns to draw (names or numbers from 1); every column but the x column when None.
    x: the column along the x axis (name or number), "row" for the row number within the
        sweep; when None the x column that the sweep's status data name, where there is one,
        else the row number.
    line_options go to matplotlib's plot (color, linewidth, ...).
    """
    if ax is None:
        ax = _pyplot().subplots()[1]
    else:
        _pyplot()
    if sweep is None:
        sweeps = list(range(1, rec.nsweeps + 1)) or [None]
    else:
        try:
            sweeps = [operator.index(sweep)]
        except TypeError:
            sweeps = [operator.index(k) for k in sweep]

    names = rec.columns
    for k in sweeps:
        if k is None:
            start, stop = 0, rec.nrow
        else:
            start, stop = rec.sweep_range(k)
        if x is None:
            xc = _sweep_xcol(rec, start) if k is not None else 0
            xcol = xc if 1 <= xc <= len(names) else None
        elif x == "row":
            xcol = None
        else:
            xcol = rec._col_numbers(x)[0][0]
        if cols is None:
            ycols = [j for j in range(1, len(names) + 1) if j != xcol]
        else:
            ycols = rec._col_numbers(cols)[0]
        v = rec.data(ycols + ([xcol] if xcol else []), rows=(start, stop))
        xs = v[:, -1] if xcol else np.arange(stop - start)
        for j, c in enumerate(ycols):
            label = names[c - 1] if k is None else f"sweep {k}: {names[c - 1]}"
            ax.plot(xs, v[:, j], label=label, **line_options)
        ax.set_xlabel(names[xcol - 1] if xcol else "row")
    ax.set_title(os.path.basename(rec.path))
    if len(ax.lines) <= 12:
        ax.legend()
    return ax
