"""plot and plot_status: a recording's sweeps and status data drawn with matplotlib, which is
needed only here."""

from __future__ import annotations

import operator
import os
from typing import List, Sequence, Tuple

import numpy as np

from . import _tables
from ._optional import need

# Sweeps drawn when none are asked for: above this, every n-th, so that a figure stays readable
# and quick however long the recording.
MAX_SWEEPS = 50
# Sweeps named one by one in a legend; above this a colour bar tells them apart.
MAX_LEGEND = 10
# The colour map's light end is hard to see on white.
_CMAP_END = 0.85


def _pyplot():
    return need("matplotlib.pyplot", "rlload.plot", "python3-matplotlib")


def _colour_map():
    import matplotlib
    try:
        return matplotlib.colormaps["viridis"]
    except AttributeError:  # matplotlib before 3.5
        return matplotlib.cm.get_cmap("viridis")


def _sweep_numbers(rec, sweeps) -> Tuple[List[int], int]:
    """The sweeps to draw and the step they were thinned by (1: none left out)."""
    n = rec.nsweeps
    if sweeps is None:
        step = max(1, -(-n // MAX_SWEEPS))
        return list(range(1, n + 1, step)), step
    if isinstance(sweeps, str) and sweeps == "all":
        return list(range(1, n + 1)), 1
    if isinstance(sweeps, (str, bytes)):
        from . import list_numbers
        ks = list_numbers(sweeps.decode("latin-1") if isinstance(sweeps, bytes) else sweeps, sweeps=True)
    else:
        try:
            ks = [operator.index(sweeps)]
        except TypeError:
            ks = [operator.index(k) for k in sweeps]
    if not ks:
        raise ValueError("sweeps: none given to draw")
    for k in ks:
        rec.sweep_range(k)  # a sweep that is not there, with the system's message
    return ks, 1


def _nth(n: int) -> str:
    suffix = "th" if 10 <= n % 100 <= 20 else {1: "st", 2: "nd", 3: "rd"}.get(n % 10, "th")
    return f"{n}{suffix}"


def _list_text(ks: Sequence[int]) -> str:
    """Sweep numbers as runs: "1 to 5, 7, 9 to 12"."""
    runs = []
    for k in ks:
        if runs and k == runs[-1][1] + 1:
            runs[-1][1] = k
        else:
            runs.append([k, k])
    if len(runs) > 6:
        return f"{len(ks)} sweeps from {ks[0]} to {ks[-1]}"
    return ", ".join(str(a) if a == b else f"{a}, {b}" if b == a + 1 else f"{a} to {b}" for a, b in runs)


def _title(rec, ks: List[int], step: int) -> str:
    name = os.path.basename(rec.path)
    if not ks:
        return f"{name}: all {rec.nrow} rows (no sweeps)"
    if step > 1:
        return (f"{name}: every {_nth(step)} of {rec.nsweeps} sweeps, {ks[0]} to {ks[-1]} "
                f"(sweeps=\"all\" draws every one)")
    return f"{name}: sweep{'s' if len(ks) > 1 else ''} {_list_text(ks)}"


def _axes(plt, ax, n: int, what: str):
    """n axes stacked with one x axis: a new figure's, or those given (one per column)."""
    if ax is None:
        size = dict(sharex=True, squeeze=False, figsize=(8, 1.4 + 1.8 * n))
        try:
            fig, axes = plt.subplots(n, 1, layout="constrained", **size)
        except TypeError:  # matplotlib before 3.5
            fig, axes = plt.subplots(n, 1, constrained_layout=True, **size)
        return fig, list(axes[:, 0])
    axes = list(ax) if isinstance(ax, (list, tuple, np.ndarray)) else [ax]
    axes = list(np.ravel(axes))
    if len(axes) != n:
        raise ValueError(f"ax: {n} axes are needed, one per {what}; {len(axes)} given")
    return axes[0].figure, axes


def _unique(cols: Sequence[int]) -> List[int]:
    return list(dict.fromkeys(cols))


def plot(rec, sweeps=None, cols=None, x=None, ax=None):
    """Draws sweeps of the recording rec, one axis per column, stacked with one x axis, each
    labelled with its column's name; returns the matplotlib Figure.

    sweeps: a sweep number (from 1), several, a list text such as "1,3,[5:9]", or "all". When
        None, every sweep up to 50 of them; above that every n-th, so that at most 50 are
        drawn, and the title says so. A recording without sweeps is drawn whole.
    cols: the columns to draw (names or numbers from 1); every column when None. The column
        along x is never drawn against itself.
    x: the column along x (name or number) or "row" for the row number within the sweep. When
        None, the x column that the sweeps' status data name, where it increases within every
        sweep drawn; otherwise the row number.
    ax: the axes to draw on, one per column; a new figure's when None.

    The sweeps are overlaid in the colours of a colour map, named in a legend up to 10 of them,
    told apart by a colour bar above that.
    """
    plt = _pyplot()
    ks, step = _sweep_numbers(rec, sweeps)
    names = rec.columns
    wanted = rec._col_numbers(cols)[0] if cols is not None else list(range(1, len(names) + 1))

    if x is None:
        found = {rec._x_column(k) for k in ks}
        xcol = found.pop() if len(found) == 1 else None
    elif isinstance(x, str) and x == "row":
        xcol = None
    else:
        nums, single = rec._col_numbers(x)
        if not single:
            raise ValueError("x takes one column")
        xcol = nums[0]

    readcols = _unique(wanted + ([xcol] if xcol else []))
    at = {c: i for i, c in enumerate(readcols)}
    spans = [rec.sweep_range(k) for k in ks] or [(0, rec.nrow)]
    values = rec.data(readcols, sweep=ks) if ks else rec.data(readcols)
    cuts = np.cumsum([b - a for a, b in spans])[:-1]
    pieces = np.split(values, cuts)

    if x is None and xcol is not None:
        if not all(np.all(np.diff(p[:, at[xcol]]) > 0) for p in pieces):
            xcol = None
    ycols = [c for c in wanted if c != xcol]
    if not ycols:
        if x is not None:
            raise ValueError(f"nothing to draw: the columns asked for are the x column {names[xcol - 1]!r}")
        xcol, ycols = None, wanted

    fig, axes = _axes(plt, ax, len(ycols), "column")
    cmap = _colour_map()
    colours = ["C0"] if len(pieces) == 1 else [cmap(_CMAP_END * i / (len(pieces) - 1)) for i in range(len(pieces))]
    for a, c in zip(axes, ycols):
        for i, p in enumerate(pieces):
            xs = p[:, at[xcol]] if xcol else np.arange(len(p))
            a.plot(xs, p[:, at[c]], color=colours[i], linewidth=0.8, label=f"sweep {ks[i]}" if ks else names[c - 1])
        a.set_ylabel(names[c - 1])
    axes[-1].set_xlabel(names[xcol - 1] if xcol else ("row in sweep" if ks else "row"))
    if ks and len(ks) <= MAX_LEGEND:
        axes[0].legend(fontsize="small", loc="upper left", bbox_to_anchor=(1.01, 1.0))  # beside, never over
    elif ks:
        import matplotlib
        bar = matplotlib.cm.ScalarMappable(norm=matplotlib.colors.Normalize(ks[0], ks[-1]),
                                           cmap=matplotlib.colors.ListedColormap(colours))
        fig.colorbar(bar, ax=axes, label="sweep", aspect=50)
    fig.suptitle(_title(rec, ks, step))
    return fig


def _item_names(rec, items) -> List[str]:
    # All of them when none are named.
    return _tables.chosen_items(rec, True if items is None else items)


def plot_status(rec, items=None, ax=None):
    """Draws the status items of the recording rec against the sweep each block stands in
    (0 before the first sweep; the block number when the recording has no sweeps), one axis
    per item, stacked with one x axis; returns the matplotlib Figure.

    items: the items to draw, by name or number (from 1, as -sditem counts them); all when None.
    ax: the axes to draw on, one per item; a new figure's when None.
    """
    plt = _pyplot()
    st = rec.status
    names = _item_names(rec, items)
    if len(st) == 0 or not names:
        raise ValueError(f"{os.path.basename(rec.path)} has no status data to draw")
    if rec.nsweeps:
        xs, xlabel = np.searchsorted(rec.sweeps, st["row"], side="right"), "sweep"
    else:
        xs, xlabel = np.arange(1, len(st) + 1), "status-data block"
    fig, axes = _axes(plt, ax, len(names), "item")
    marker = "o" if len(st) <= 200 else None  # dots for a few blocks; many would make one thick line
    for a, n in zip(axes, names):
        a.plot(xs, st[n], marker=marker, markersize=3, linewidth=0.8, color="C0")
        a.set_ylabel(n)
    axes[-1].set_xlabel(xlabel)
    from matplotlib.ticker import MaxNLocator
    axes[-1].xaxis.set_major_locator(MaxNLocator(integer=True))
    fig.suptitle(f"{os.path.basename(rec.path)}: status data, {len(st)} blocks")
    return fig
