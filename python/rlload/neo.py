"""rlload.neo -- RL recordings for neo and the tools built on it (python3-neo).

RLRawIO is a neo.rawio.BaseRawIO and RLIO its neo.io counterpart::

    from rlload.neo import RLIO
    block = RLIO("run7.rl").read_block()

A recording is one block. Each sweep is a segment; the rows before the first sweep start, when
there are any, are a segment of their own before them (sweep 0), so that no row is left out, and
a recording without sweeps is one segment. Every segment has one signal stream with a channel
per column: float32, the values rlload converts (so gain 1 and offset 0), named by the column
descriptors, with the file column as channel id. The status-data blocks are the events of one
event channel, "status", labelled "sweep start" or "status", with their row, x column, marker and
items as array annotations.

Time: the x column that the status data name, when each sweep's steps in it are uniform to one
part in 10^4 (beyond the binary32 rounding of the values themselves) and every sweep has the
same step, gives the sampling rate, and each segment starts at its first x value, read as
seconds. Otherwise the clock is the row number: a row a millisecond (so that times in ms are
row numbers), each segment starting at its first data row; the block's annotation time_base
says which clock, and why.
"""

from __future__ import annotations

from typing import List, Optional, Tuple

import numpy as np

from . import _tables
from ._optional import need

_neo_rawio = need("neo.rawio.baserawio", "rlload.neo", "python3-neo")
_neo_io = need("neo.io.basefromrawio", "rlload.neo", "python3-neo")

import rlload  # noqa: E402  (after neo: the message above names what is missing)

BaseRawIO = _neo_rawio.BaseRawIO
BaseFromRaw = _neo_io.BaseFromRaw

__all__ = ["RLRawIO", "RLIO"]

# How far the x values of a sweep may stand from a straight line, as a share of one step, and
# how far the sweeps' steps may differ from one another, for the x column to be the clock.
UNIFORM = 1e-4
# The rate of the row clock. Not 1 per row: neo's own checks read half a second of a signal,
# which at less than 2 per second is no sample at all, and fail.
ROWS_PER_SECOND = 1000.0


def _uniform_step(x: np.ndarray) -> Optional[float]:
    """The step of x when its values rise in uniform steps; None otherwise (or when there is no
    step: fewer than two values)."""
    if len(x) < 2:
        return None
    x = x.astype(np.float64)
    step = (x[-1] - x[0]) / (len(x) - 1)
    if not np.isfinite(step) or step <= 0:
        return None
    line = x[0] + step * np.arange(len(x))
    # The values are binary32: half a unit in their last place is as near as they can be.
    allowed = UNIFORM * step + np.spacing(np.abs(x).astype(np.float32)).astype(np.float64) / 2
    return float(step) if np.all(np.abs(x - line) <= allowed) else None


class _Segment:
    def __init__(self, sweep: int, first: int, stop: int):
        self.sweep, self.first, self.stop = sweep, first, stop
        self.t_start = 0.0
        self.events: Tuple[int, int] = (0, 0)  # the status blocks that fall in it, as a range


class RLRawIO(BaseRawIO):
    """An RL recording as neo's raw IO: RLRawIO(filename, cols=None) with cols the file columns
    to open (as rlload.open takes them); parse_header() opens it."""

    name = "RLRawIO"
    description = "Run Ledger (RL) recordings, read by rlload"
    extensions = ["rl"]
    rawmode = "one-file"

    def __init__(self, filename="", cols=None):
        BaseRawIO.__init__(self)
        self.filename = str(filename)
        self._cols = cols

    def _source_name(self):
        return self.filename

    # -- the header ----------------------------------------------------------------------------

    def _time_base(self, rec, segs: List[_Segment]) -> Tuple[float, str]:
        """The sampling rate and the time_base annotation; sets each segment's t_start."""
        steps, xcols = [], set()
        why = None
        for s in segs:
            if s.stop == s.first:
                continue
            # As Recording.x has it: the file's column that the block in force at the first row
            # names, if it was opened.
            named = rec._named_x_column(s.first)
            xcol = rec._opened_column(named)
            if xcol is None:
                why = "no x column is named" if named == 0 else f"the x column {named} is not among the recording's columns"
                break
            x = rec.data(xcol, rows=(s.first, s.stop))
            step = _uniform_step(x) if s.stop - s.first > 1 else None
            if step is None and s.stop - s.first > 1:
                why = f"the steps of the x column {rec.columns[xcol - 1]!r} are not uniform"
                break
            s.t_start = float(x[0])
            xcols.add(xcol)
            if step is not None:
                steps.append(step)
        if why is None and not steps:
            why = "no sweep has two rows to take a step from"
        if why is None:
            # To the seven digits a binary32 x value holds: 0.1 s steps make 10 per second,
            # not the 9.99999985 of the binary32 0.1.
            step = float(f"{np.mean(steps):.7g}")
            if any(abs(d - step) > UNIFORM * step for d in steps):
                why = "the sweeps' steps in the x column differ"
        if why is not None:
            for s in segs:
                s.t_start = s.first / ROWS_PER_SECOND
            return ROWS_PER_SECOND, "row number (a row a millisecond): " + why
        names = ", ".join(repr(rec.columns[c - 1]) for c in sorted(xcols))
        rate = 1.0 / step
        # A sweep without rows has no x value: it starts where the one before it ended.
        end = 0.0
        for s in segs:
            if s.stop == s.first:
                s.t_start = end
            end = s.t_start + max(1, s.stop - s.first) / rate
        return rate, f"x column {names}, read as seconds"

    def _parse_header(self):
        rec = rlload.open(self.filename, cols=self._cols)
        self._rec = rec
        segs = [_Segment(*s) for s in _tables.stretches(rec)]
        self._segs = segs
        self._rate, time_base = self._time_base(rec, segs)

        # A sweep's events are its starting block and the blocks up to the next sweep's; those
        # before the first sweep's are the leading segment's.
        starts = _tables.sweep_start_blocks(rec)
        if len(starts) != rec.nsweeps or not np.array_equal(rec.status["row"][starts], rec.sweeps):
            # Not the reader's sweeps (it never should be): each block goes by its row instead.
            starts = np.searchsorted(rec.status["row"], rec.sweeps, side="left")
        self._labels = np.full(len(rec.status), "status", dtype="U11")
        self._labels[starts] = "sweep start"
        bounds = [0] + [int(b) for b in starts] + [len(rec.status)]
        if segs[0].sweep != 0:
            bounds = bounds[1:]
            bounds[0] = 0
        for i, s in enumerate(segs):
            s.events = (bounds[i], bounds[i + 1])

        h = rec.header
        streams = np.array([("signals", "0")], dtype=_neo_rawio._signal_stream_dtype)
        channels = np.array([(name, str(fc), self._rate, "float32", "", 1.0, 0.0, "0")
                             for name, fc in zip(rec.columns, rec.file_columns)],
                            dtype=_neo_rawio._signal_channel_dtype)
        events = np.array([("status", "0", "event")], dtype=_neo_rawio._event_channel_dtype)
        self.header = {
            "nb_block": 1,
            "nb_segment": [len(segs)],
            "signal_streams": streams,
            "signal_channels": channels,
            "spike_channels": np.array([], dtype=_neo_rawio._spike_channel_dtype),
            "event_channels": events,
        }

        self._generate_minimal_annotations()
        block = self.raw_annotations["blocks"][0]
        block.update(title=h.title, label=h.label, format=h.format, lines=list(h.lines), time_base=time_base)
        # The stream's annotations are one dict shared by every segment: the columns' own
        # numbers and factors go there once.
        signals = block["segments"][0]["signals"][0]["__array_annotations__"]
        cols = [h.columns[fc - 1] for fc in rec.file_columns]
        signals["file_column"] = np.array(rec.file_columns, dtype=np.int64)
        for key in ("f2", "o2"):
            signals[key] = np.array([getattr(c, key) for c in cols], dtype=np.float32)
        st = rec.status
        for s, ann in zip(segs, block["segments"]):
            ann.update(sweep=s.sweep, first_row=s.first)
            lo, hi = s.events
            ev = dict(ann["events"][0])
            ev["__array_annotations__"] = {name: np.asarray(st[name][lo:hi]) for name in st.dtype.names}
            ann["events"][0] = ev

    # -- segments and signals ------------------------------------------------------------------

    def _segment_t_start(self, block_index, seg_index):
        return self._segs[seg_index].t_start

    def _segment_t_stop(self, block_index, seg_index):
        s = self._segs[seg_index]
        # A sweep without rows still spans one sample, since a segment must end after it starts.
        return s.t_start + max(1, s.stop - s.first) / self._rate

    def _get_signal_size(self, block_index, seg_index, stream_index):
        s = self._segs[seg_index]
        return s.stop - s.first

    def _get_signal_t_start(self, block_index, seg_index, stream_index):
        return self._segs[seg_index].t_start

    def _get_analogsignal_chunk(self, block_index, seg_index, i_start, i_stop, stream_index, channel_indexes):
        s = self._segs[seg_index]
        n = s.stop - s.first
        i_start = 0 if i_start is None else int(i_start)
        i_stop = n if i_stop is None else int(i_stop)
        if not 0 <= i_start <= i_stop <= n:
            raise IndexError(f"samples {i_start} to {i_stop} are not within the segment's {n}")
        ncol = len(self._rec.columns)
        if channel_indexes is None:
            chans = np.arange(ncol)
        elif isinstance(channel_indexes, slice):
            chans = np.arange(ncol)[channel_indexes]
        else:
            chans = np.asarray(channel_indexes, dtype=np.int64).reshape(-1)
        if len(chans) and (chans.min() < 0 or chans.max() >= ncol):
            raise IndexError(f"channel indexes {chans.tolist()} are not within the stream's {ncol}")
        return self._rec.data([int(c) + 1 for c in chans], rows=(s.first + i_start, s.first + i_stop))

    # -- events: the status-data blocks -------------------------------------------------------

    def _event_count(self, block_index, seg_index, event_channel_index):
        lo, hi = self._segs[seg_index].events
        return hi - lo

    def _get_event_timestamps(self, block_index, seg_index, event_channel_index, t_start, t_stop):
        s = self._segs[seg_index]
        lo, hi = s.events
        st = self._rec.status[lo:hi]
        times = s.t_start + (st["row"] - s.first).astype(np.float64) / self._rate
        labels = self._labels[lo:hi]
        keep = np.ones(len(times), dtype=bool)
        if t_start is not None:
            keep &= times >= t_start
        if t_stop is not None:
            keep &= times <= t_stop
        return times[keep], None, labels[keep]

    def _rescale_event_timestamp(self, event_timestamps, dtype, event_channel_index):
        return event_timestamps.astype(dtype)


class RLIO(RLRawIO, BaseFromRaw):
    """An RL recording for neo.io: RLIO(filename, cols=None).read_block() gives the block with
    its segments, signals and events (see RLRawIO)."""

    name = "RLIO"
    description = RLRawIO.description
    extensions = RLRawIO.extensions
    mode = "file"
    _prefered_signal_group_mode = "group-by-same-units"

    def __init__(self, filename, cols=None):
        RLRawIO.__init__(self, filename=filename, cols=cols)
        BaseFromRaw.__init__(self, filename)
