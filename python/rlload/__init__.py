"""rlload -- Run Ledger (RL) recordings as NumPy arrays.

Open a recording, look at its header, status data and sweeps, and read the converted values of
the columns you want, straight from the file, as float32 arrays::

    import rlload
    rec = rlload.open("run7.rl")
    rec.status                      # the status-data blocks, a NumPy structured array
    v = rec.sweep(3)                # sweep 3, rows x columns
    rec.to_text("run7.txt")         # what `rlload run7.rl -textfile run7.txt` writes

The values are those the rlload command line converts: each column with its scale factors,
the status-data blocks taken out of the data. Columns, sweeps and status-data items count
from 1, as on the command line; columns may also be given by name. Every refusal (a damaged or
missing file, a column or sweep that is not there) is an rlload.Error whose message is the
command line's; a missing file is also a FileNotFoundError, an output that may not be replaced
a FileExistsError, a refusal by the system a PermissionError, a damaged file a
DamagedFileError.

A recording holds its file open until it is closed: ``with rlload.open(p) as rec:`` or
rec.close(). len(rec) is its number of sweeps, and iterating over it gives the sweeps in order.

convert_many converts whole folders on every core or on a dask.distributed cluster; plot and
plot_status draw with matplotlib. ``python3 -m rlload`` does the same from the shell.
"""

from __future__ import annotations

import dataclasses
import operator
import os
import sys
import warnings
from typing import Iterable, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _rlload
from ._errors import DamagedFileError, Error, ExistsError, NotFoundError, PermissionDeniedError
from ._sweep import Sweep
from ._tables import unique_names

__all__ = [
    "Error",
    "Warning",
    "NotFoundError",
    "ExistsError",
    "PermissionDeniedError",
    "DamagedFileError",
    "Recording",
    "Sweep",
    "Header",
    "Column",
    "Item",
    "open",
    "describe",
    "open_many",
    "set_log",
    "list_numbers",
    "convert_many",
    "ConvertResult",
    "plot",
    "plot_status",
]

__version__: str = _rlload.__version__  # the release of the engine built into the module

class Warning(UserWarning):  # noqa: A001 -- rlload.Warning, beside rlload.Error
    """An option that is taken and changes nothing, or gives an output other than its words
    say, in the words of the rlload program's "rlload: warning:" line for the same option."""


PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
ColumnKey = Union[int, str]


@dataclasses.dataclass(frozen=True)
class Column:
    """A column descriptor as the file stores it: a stored value v stands for v * f2 + o2 (f1
    and o1 are carried into written files, never applied). type is 0x95 for five-byte floats,
    0x22 for two-byte integers."""

    name: str
    type: int
    f1: float
    o1: float
    f2: float
    o2: float
    extra1: float
    extra2: float


@dataclasses.dataclass(frozen=True)
class Item:
    """A status-data item: its stored values v stand for v * f2 + o2."""

    code: int
    f1: float
    o1: float
    f2: float
    o2: float
    name: str


@dataclasses.dataclass(frozen=True)
class Header:
    """The header of a recording. nrow counts the rows in the file, status-data rows included;
    columns lists every column of the file, whichever were opened; nsd is the number of
    status-data items (negative: status data switched off in this file)."""

    format: int
    title: str
    label: str
    param1: float
    param2: float
    nrow: int
    data_offset: int
    columns: Tuple[Column, ...]
    lines: Tuple[str, ...]
    nsd: int
    items: Tuple[Item, ...]


def _fspath(path: PathLike) -> bytes:
    return os.fsencode(os.fspath(path))


def _text(s: Union[str, bytes]) -> bytes:
    # Texts written into the files are 8-bit, as the file's own texts are read (Latin-1).
    return s if isinstance(s, bytes) else s.encode("latin-1")


def _numbers(sel, sweeps: bool = False) -> List[int]:
    """A selection of the writers: None (all), a list text of the command line ("1,3,[5:9]")
    or numbers counted from 1."""
    if sel is None:
        return []
    if isinstance(sel, (str, bytes)):
        text = sel.decode("latin-1") if isinstance(sel, bytes) else sel
        return _rlload.list_numbers(text, sweeps)
    return [operator.index(v) for v in sel]


class Recording:
    """An RL recording opened for reading (see rlload.open).

    The header, status data and sweeps are read when it is opened; values are read from the
    file when asked for, only the bytes of the rows asked for. Row numbers count the data rows:
    the rows of stored status-data blocks are not among them.

    The file stays open until close() (or the end of a with block); len() is the number of
    sweeps, and iterating gives them in order as Sweep objects.
    """

    def __init__(self, path: PathLike, cols: Optional[Sequence[ColumnKey]] = None):
        self._path = os.fspath(path)
        self._cols_arg = None if cols is None else list(cols)
        file_cols = self._file_columns(path, cols)
        self._r = _rlload.Recording(_fspath(path), file_cols)
        h = self._r.header()
        self._header = Header(
            format=h["format"],
            title=h["title"],
            label=h["label"],
            param1=h["param1"],
            param2=h["param2"],
            nrow=h["nrow"],
            data_offset=h["data_offset"],
            columns=tuple(Column(**c) for c in h["columns"]),
            lines=tuple(h["lines"]),
            nsd=h["nsd"],
            items=tuple(Item(**i) for i in h["items"]),
        )
        self._columns = list(self._r.names())
        self._sweeps = self._r.sweeps()
        self._sweeps.setflags(write=False)
        self._status = None

    @staticmethod
    def _file_columns(path, cols) -> List[int]:
        if cols is None:
            return []
        if isinstance(cols, (str, bytes)) or any(isinstance(c, str) for c in cols):
            if isinstance(cols, (str, bytes)):
                cols = [cols]
            # Names need the file's column names: a first look at its header.
            names = [c["name"] for c in _rlload.read_header(_fspath(path))["columns"]]
            return [_column_number(names, c, "file") for c in cols]
        return [operator.index(c) for c in cols]

    # -- what the recording is ------------------------------------------------------------

    @property
    def path(self) -> str:
        """The path the recording was opened with."""
        return self._path

    @property
    def columns(self) -> List[str]:
        """The names of the columns opened, in order (column 1 first)."""
        return list(self._columns)

    @property
    def file_columns(self) -> List[int]:
        """The file's column numbers (from 1) of the columns opened."""
        return list(self._r.file_columns)

    @property
    def nrow(self) -> int:
        """Data rows: the rows of the file less those of the stored status-data blocks."""
        return self._r.nrow

    @property
    def header(self) -> Header:
        """The file's header: format, title, label, columns with their scale factors, header
        lines, status-data item table."""
        return self._header

    @property
    def sweeps(self) -> np.ndarray:
        """The first data row of each sweep (int64). Sweep k (from 1) runs from sweeps[k-1]
        to the next start, or to nrow; rows before the first start belong to no sweep."""
        return self._sweeps

    @property
    def nsweeps(self) -> int:
        return int(len(self._sweeps))

    @property
    def status(self) -> np.ndarray:
        """The stored status-data blocks as a NumPy structured array, one element per block:
        row (the data row it stood at: the first data row after it), xcol (the x column its
        marker names, 0 when it cannot be decoded), marker, then one float32 field per item,
        named from the item table (item<n> for an item without a usable name)."""
        if self._status is None:
            rows, xcol, marker, items = self._r.status()
            names = _item_fields([i.name for i in self._header.items])
            dtype = [("row", "<i8"), ("xcol", "<i4"), ("marker", "<f4")] + [(n, "<f4") for n in names]
            st = np.zeros(len(rows), dtype=dtype)
            st["row"], st["xcol"], st["marker"] = rows, xcol, marker
            for q, n in enumerate(names):
                st[n] = items[:, q]
            st.setflags(write=False)
            self._status = st
        return self._status

    # -- values ---------------------------------------------------------------------------

    def _col_numbers(self, cols) -> Tuple[List[int], bool]:
        if cols is None:
            return list(range(1, len(self._columns) + 1)), False
        if isinstance(cols, (str, bytes, int, np.integer)):
            return [_column_number(self._columns, cols, "recording")], True
        return [_column_number(self._columns, c, "recording") for c in cols], False

    def data(
        self,
        cols: Union[None, ColumnKey, Sequence[ColumnKey]] = None,
        sweep: Union[None, int, Sequence[int]] = None,
        rows: Union[None, slice, range, Tuple[Optional[int], Optional[int]]] = None,
    ) -> np.ndarray:
        """The converted values as a C-contiguous float32 array, rows x columns.

        cols: the columns, by name or number (from 1), in the order given; all when None. A
        single name or number gives a one-dimensional array.
        sweep: a sweep number (from 1), or several, whose rows follow one another.
        rows: a row range as a slice, range or (start, stop) pair, taken as Python slices take
        it (negative counts from the end); within the sweep when one sweep is given.

        Only the bytes of those rows and columns are read from the file; the GIL is released
        while they are read.
        """
        nums, single = self._col_numbers(cols)
        if sweep is None:
            lo, hi = _row_span(rows, self.nrow)
            a = self._r.read_rows(nums, lo, hi - lo)
        elif rows is None:
            ks = [operator.index(sweep)] if _is_int(sweep) else [operator.index(k) for k in sweep]
            a = self._r.read_sweeps(nums, ks)
        else:
            if not _is_int(sweep):
                raise ValueError("rows= takes one sweep, not several")
            k = operator.index(sweep)
            self._r.sweep_rows([k])  # the sweep is checked first, with the system's message
            start = int(self._sweeps[k - 1])
            end = int(self._sweeps[k]) if k < len(self._sweeps) else self.nrow
            lo, hi = _row_span(rows, end - start)
            a = self._r.read_rows(nums, start + lo, hi - lo)
        return a[:, 0] if single else a

    def sweep(self, k: int, cols: Union[None, ColumnKey, Sequence[ColumnKey]] = None) -> np.ndarray:
        """The rows of sweep k (from 1): data(cols, sweep=k)."""
        return self.data(cols, sweep=k)

    def sweep_range(self, k: int) -> Tuple[int, int]:
        """The data rows of sweep k (from 1) as a (start, stop) pair."""
        self._r.sweep_rows([operator.index(k)])
        start = int(self._sweeps[k - 1])
        return start, int(self._sweeps[k]) if k < len(self._sweeps) else self.nrow

    def _x_column(self, k: int) -> Optional[int]:
        """The column (from 1, of the recording as opened) that sweep k's status data name as
        its x column: that of the block in force at its first row (the last block at or before
        it); None when it names none, or a column that was not opened."""
        return self._opened_column(self._named_x_column(self.sweep_range(k)[0]))

    def _named_x_column(self, row: int) -> int:
        """The x column that the block in force at a data row names, a column of the file from
        1 (the first block's for rows before every block); 0 without status data. The recorder
        that wrote the marker knew the file's columns, not a selection made when opening it:
        opened without column 1, the recording still has its status data, and the marker's
        column 1 is still the file's column 1."""
        st = self.status
        if len(st) == 0:
            return 0
        return int(st["xcol"][int(np.searchsorted(st["row"][1:], row, side="right"))])

    def _opened_column(self, file_column: int) -> Optional[int]:
        """The column (from 1) of the recording as opened that holds a column of the file, or
        None when it was not opened."""
        try:
            return self.file_columns.index(file_column) + 1
        except ValueError:
            return None

    def x(self, k: int) -> np.ndarray:
        """The x axis of sweep k (from 1): the values of the x column its status data name,
        or, when they name none, the row numbers within the sweep (from 0)."""
        xc = self._x_column(k)
        if xc is None:
            start, stop = self.sweep_range(k)
            return np.arange(stop - start)
        return self.data(xc, sweep=k)

    # -- the file outputs -----------------------------------------------------------------

    def to_text(
        self,
        path: PathLike,
        cols=None,
        sweeps=None,
        delim: Optional[Union[str, bytes]] = None,
        blankdel: bool = False,
        sep: Union[str, bytes] = "\t",
        sditem: int = 0,
    ) -> str:
        """Writes the text export, what `rlload FILE -textfile PATH` writes with the options
        -ocol (cols), -oswp (sweeps), -del, -blankdel, -sep and -sditem; an existing file is
        replaced. cols and sweeps are numbers from 1 (cols of the recording as opened) or a
        list text of the command line such as "1,3,[5:9]". Returns the path.

        An option that changes nothing, or gives another text than its words say (sditem above
        the number of items, sweeps of a recording without any, delim beside sweeps), is
        written about first with warnings.warn, as an rlload.Warning in the words of the rlload
        program's warning; the file is the same either way."""
        args = (_numbers(cols), _numbers(sweeps, True), None if delim is None else _text(delim), bool(blankdel),
                _text(sep), operator.index(sditem))
        for text in self._r.text_warnings(*args):
            warnings.warn(Warning(text), stacklevel=2)
        self._r.write_text(_fspath(path), *args)
        return os.fspath(path)

    def to_rl(self, name: PathLike, cols=None, over: bool = False) -> str:
        """Writes a new RL file of the columns (all by default), every data row as five-byte
        floats: what `rlload FILE -ofile NAME` writes, so the file is NAME,510. An existing
        file is refused unless over is true. Returns the name written."""
        written = self._r.write_rl(_fspath(name), _numbers(cols), bool(over))
        return os.fsdecode(written) if not isinstance(name, bytes) else written

    def to_sdlist(self, path: PathLike, over: bool = False) -> str:
        """Writes the status-data list, one line per block: what -sdfile PATH writes. An
        existing file is refused unless over is true. Returns the path."""
        self._r.write_sdlist(_fspath(path), bool(over))
        return os.fspath(path)

    def to_header(self, path: PathLike) -> str:
        """Writes the header lines, one per line with CR LF: what -headerfile PATH writes (an
        existing file is replaced). Returns the path."""
        self._r.write_header(_fspath(path))
        return os.fspath(path)

    # -- other tools: pandas, HDF5, dask, each needed only by its own methods ----------------

    def to_dataframe(self, cols=None, sweeps=None, status=None):
        """The values as a long ("tidy") pandas DataFrame, one row per data row: sweep (from 1;
        0 for the rows before the first sweep start, which are every row of a recording without
        sweeps), row (within the sweep, from 0), then one float32 column per column (names or
        numbers, as data() takes them; all when None) named by its descriptor.

        sweeps: a sweep number or several, in the order given; every row when None.
        status: status items (names as in status, or numbers from 1; True: all) whose values in
        force at each row, those of the last block at or before it, are added as columns (NaN
        where no block stands before the row)."""
        from ._pandas import to_dataframe
        return to_dataframe(self, cols, sweeps, status)

    def sweep_table(self):
        """A pandas DataFrame with one row per sweep, indexed by the sweep number: first_row,
        nrows and every status item's value in force at the sweep's first row."""
        from ._pandas import sweep_table
        return sweep_table(self)

    def status_frame(self):
        """The status-data blocks (status) as a pandas DataFrame indexed by block, from 1."""
        from ._pandas import status_frame
        return status_frame(self)

    def to_hdf5(self, path: PathLike, cols=None, compression=None, over: bool = False) -> str:
        """Writes the recording into an HDF5 file at path (h5py): a dataset per column under
        /data, the sweep table (/sweeps) and the status blocks (/status) as compound datasets, the
        header, descriptors and scale factors as attributes (the README shows the layout).
        cols: the columns (names or numbers from 1, or a list text such as "1,3,[5:9]" as the
        other writers take it; all when None); compression: None, "gzip" or a gzip level 0 to 9.
        Written through a temporary file renamed over path at the end; an existing file is
        refused unless over is true. Returns the path."""
        from ._hdf5 import to_hdf5
        return to_hdf5(self, path, cols, compression, over)

    def to_dask(self, cols=None, chunks="sweep"):
        """A lazy dask array of the values (rows x columns; one-dimensional for a single column,
        as data() gives them), each chunk read from the file by the worker that computes it.
        chunks: "sweep" (a chunk per sweep and one for the rows before the first, none larger
        than 2**22 values), a number of rows per chunk, or a tuple of row counts."""
        from ._dask import to_dask
        return to_dask(self, cols, chunks)

    # -- Python's side --------------------------------------------------------------------

    def close(self) -> None:
        """Closes the file. The header, status data and sweeps stay; reading values or
        writing an output afterwards raises rlload.Error ("recording is closed"). Closing
        again does nothing."""
        self._r.close()

    @property
    def closed(self) -> bool:
        return self._r.closed

    def __enter__(self) -> "Recording":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __len__(self) -> int:
        """The number of sweeps."""
        return self.nsweeps

    def __bool__(self) -> bool:
        # A recording without sweeps is a recording all the same.
        return True

    def __iter__(self):
        """The sweeps in order, as Sweep objects (for k, sw in enumerate(rec, 1))."""
        return (Sweep(self, k) for k in range(1, self.nsweeps + 1))

    def __repr__(self) -> str:
        cols = ", ".join(self._columns[:8]) + (", ..." if len(self._columns) > 8 else "")
        nblocks = len(self._r.status()[0]) if self._status is None else len(self._status)
        closed = ", closed" if self.closed else ""
        return (f"<rlload.Recording {os.path.basename(self._path)!r}: {len(self._columns)} columns "
                f"({cols}), {self.nrow} rows, {self.nsweeps} sweeps, {nblocks} status blocks{closed}>")

    def __reduce__(self):
        # A recording travels (to a process pool's worker, say) as its path and columns.
        return (Recording, (self._path, self._cols_arg))


def _is_int(v) -> bool:
    try:
        operator.index(v)
        return True
    except TypeError:
        return False


def _row_span(rows, n: int) -> Tuple[int, int]:
    if rows is None:
        return 0, n
    if isinstance(rows, range):
        if rows.step != 1:
            raise ValueError("rows= takes a range of step 1")
        rows = slice(rows.start, rows.stop)
    elif isinstance(rows, tuple):
        if len(rows) != 2:
            raise ValueError("rows= takes a (start, stop) pair")
        rows = slice(*rows)
    elif not isinstance(rows, slice):
        raise TypeError("rows= takes a slice, a range or a (start, stop) pair")
    lo, hi, step = rows.indices(n)
    if step != 1:
        raise ValueError("rows= takes a range of step 1")
    return lo, max(lo, hi)


def _column_number(names: List[str], c, what: str) -> int:
    if isinstance(c, bytes):
        c = c.decode("latin-1")
    if isinstance(c, str):
        hits = [j for j, n in enumerate(names) if n == c]
        if len(hits) == 1:
            return hits[0] + 1
        if not hits:
            raise Error(f"No such column {c!r}; the {what}'s columns are: " + ", ".join(names))
        raise Error(f"Column name {c!r} is not unique in the {what}: give its number")
    return operator.index(c)


def _item_fields(names: List[str]) -> List[str]:
    return unique_names(names, {"row", "xcol", "marker"}, "item")


def open(path: PathLike, cols: Optional[Sequence[ColumnKey]] = None) -> Recording:
    """Opens the RL recording at path with the file's columns cols (names, or numbers from 1
    as -col counts them: sorted, repeats dropped); every column when None.

    When the file has status data, its marker rows are found in file column 1 whatever the
    columns (the command line finds them only when -col loads column 1): the status-data
    blocks, with every item, are stored (Recording.status), taken out of the data and the
    sweeps found, so the rows are the data rows of the columns asked for.
    """
    return Recording(path, cols)


def describe(path: PathLike, json: bool = False) -> str:
    """What the recording at path holds, read without converting it (the header, file column 1
    for the status-data blocks, their cells): what `rlload --info PATH` prints, or with json
    true what `rlload --info --json PATH` prints, one JSON object on one line
    (json.loads(rlload.describe(path, json=True)) gives it as a dict). Rows count from 0."""
    return _rlload.describe(_fspath(path), bool(json))


def open_many(paths, cols: Optional[Sequence[ColumnKey]] = None, chunks="sweep"):
    """The recordings at paths (a list, or a folder's files), opened with the file columns cols,
    stacked lazily into one dask array, recordings x rows x columns, as Recording.to_dask reads
    each (python3-dask). They must have the same rows and columns."""
    from ._dask import open_many as stack
    return stack(paths, cols, chunks)


def list_numbers(text: str, sweeps: bool = False) -> List[int]:
    """The numbers of a column or sweep list text of the command line ("1,3,[5:9]"), sorted and
    without repeats; "#" stands for 23 in a column list, 1000 in a sweep list."""
    return _rlload.list_numbers(text, sweeps)


_log_target = None


def set_log(dest=None, level: int = 1) -> None:
    """Where the messages of rlload's runs go: nowhere (None, the default), standard error
    ("stderr" or sys.stderr), or a file appended to (a path), showing the messages up to level
    (1: what the command line shows by default, 3: every trace)."""
    global _log_target
    if dest is None:
        _rlload.set_log(None, level, False)
    elif dest == "stderr" or dest is sys.stderr:
        _rlload.set_log(None, level, True)
    else:
        _rlload.set_log(_fspath(dest), level, False)
    _log_target = dest


if hasattr(os, "register_at_fork"):
    # A process pool forks this process: no other thread may be inside the engine then.
    os.register_at_fork(before=lambda: _rlload._hold_engine(True),
                        after_in_parent=lambda: _rlload._hold_engine(False),
                        after_in_child=lambda: _rlload._hold_engine(False))

from ._convert import ConvertResult, convert_many  # noqa: E402
from ._plot import plot, plot_status  # noqa: E402
