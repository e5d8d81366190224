"""Sweep: one sweep of a recording, as iterating over a Recording gives them."""

from __future__ import annotations

import os

import numpy as np


class Sweep:
    """Sweep number (from 1) of a recording. It holds its recording and its number and reads
    nothing until asked: rows is the range of its data rows, data() its values, x its x axis."""

    __slots__ = ("recording", "number")
    __module__ = "rlload"

    def __init__(self, recording, number: int):
        self.recording = recording
        self.number = number

    @property
    def rows(self) -> range:
        """The data rows of the sweep: rows[0] the first, rows[-1] the last."""
        return range(*self.recording.sweep_range(self.number))

    def data(self, cols=None) -> np.ndarray:
        """The values of the sweep's rows: Recording.data(cols, sweep=number)."""
        return self.recording.data(cols, sweep=self.number)

    @property
    def x(self) -> np.ndarray:
        """The x axis of the sweep: Recording.x(number)."""
        return self.recording.x(self.number)

    def __repr__(self) -> str:
        rec, rows = self.recording, self.rows
        xc = rec._x_column(self.number)
        xname = rec.columns[xc - 1] if xc else "row"
        where = f"rows {rows.start} to {rows.stop - 1} ({len(rows)} rows)" if rows else f"no rows, at row {rows.start}"
        return f"<rlload.Sweep {self.number} of {os.path.basename(rec.path)!r}: {where}, x: {xname}>"
