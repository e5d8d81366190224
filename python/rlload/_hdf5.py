"""_hdf5.py -- a recording written as an HDF5 file (h5py), in a layout for the other tools of the
field: a dataset per column, chunked by sweep, the sweep table and the status-data blocks as
compound datasets, the header and the descriptors as attributes (the README shows the layout).
rlload itself does not read these files back."""

from __future__ import annotations

import os
import queue
import threading

import numpy as np

from . import _outfile, _tables
from ._optional import need

LAYOUT = 1  # the root attribute rlload_layout: raised when the layout changes

# A chunk holds the longest sweep, within these bounds: short sweeps would give chunks too small
# to read and write fast, and a single chunk is read and decompressed whole.
MIN_CHUNK_ROWS = 4096
MAX_CHUNK_ROWS = 1 << 20
# Rows of a column read ahead at a time while the previous piece is written.
PIECE_ROWS = 1 << 20
_FACTORS = ("f1", "o1", "f2", "o2", "extra1", "extra2")


def _gzip_level(compression):
    if compression is None or compression is False:
        return None
    if compression == "gzip" or compression is True:
        return 4
    if isinstance(compression, (int, np.integer)) and 0 <= compression <= 9:
        return int(compression)
    raise ValueError(f"compression must be None, 'gzip' or a gzip level 0 to 9, not {compression!r}")


def _dataset_name(name: str) -> bool:
    # HDF5 names are paths: a "/" would make a group, "." is the group itself.
    return bool(name) and "/" not in name and name != "."


def chunk_rows(rec) -> int:
    longest = max((s.stop - s.first for s in _tables.stretches(rec)), default=0)
    return max(1, min(rec.nrow, max(MIN_CHUNK_ROWS, min(MAX_CHUNK_ROWS, longest))))


def _strings(h5py, values):
    return np.array(list(values), dtype=h5py.string_dtype())


def _write_tables(h5py, f, rec) -> None:
    h = rec.header
    f.attrs["rlload_layout"] = LAYOUT
    f.attrs["source"] = os.fsdecode(rec.path)
    for key in ("format", "title", "label", "nsd"):
        f.attrs[key] = getattr(h, key)
    # The header's numbers are binary32 in the file: so they are here.
    for key in ("param1", "param2"):
        f.attrs[key] = np.float32(getattr(h, key))
    f.attrs["file_rows"] = h.nrow
    f.attrs["nrow"] = rec.nrow
    f.attrs["lines"] = _strings(h5py, h.lines)

    st = f.create_dataset("status", data=rec.status)
    items = h.items if h.nsd > 0 else ()
    st.attrs["item_names"] = _strings(h5py, (i.name for i in items))
    st.attrs["item_codes"] = np.array([i.code for i in items], dtype=np.int32)
    for key in ("f1", "o1", "f2", "o2"):
        st.attrs["item_" + key] = np.array([getattr(i, key) for i in items], dtype=np.float32)

    table = _tables.sweep_table(rec)
    sweeps = np.zeros(len(table["sweep"]), dtype=[(k, v.dtype) for k, v in table.items()])
    for k, v in table.items():
        sweeps[k] = v
    f.create_dataset("sweeps", data=sweeps)


def _read_ahead(rec, nums, piece, out: "queue.Queue", stop: threading.Event) -> None:
    # The reads release the GIL: the next piece is read from the recording while the writer
    # thread hands the last one to HDF5.
    def put(item):
        while not stop.is_set():
            try:
                out.put(item, timeout=0.1)
                return True
            except queue.Full:
                pass
        return False

    try:
        for j, c in enumerate(nums):
            for lo in range(0, rec.nrow, piece):
                hi = min(rec.nrow, lo + piece)
                if not put((j, lo, hi, rec.data(c, rows=(lo, hi)))):
                    return
    except BaseException as e:  # handed to the writer, which raises it
        put(e)
        return
    put(None)


def _write_piece(ds, lo: int, values: np.ndarray, chunk: int, direct: bool) -> None:
    # A piece starts on a chunk's first row. Its whole chunks, when they are stored as they
    # are (no compression), go to the file as they stand, past HDF5's selections and its chunk
    # cache: a tenth of the time of an ordinary write.
    whole = len(values) - len(values) % chunk if direct else 0
    if whole:
        dsid = ds.id
        for at in range(0, whole, chunk):
            dsid.write_direct_chunk((lo + at,), values[at:at + chunk])
    if whole < len(values):
        ds[lo + whole:lo + len(values)] = values[whole:]


def _write_columns(h5py, f, rec, nums, level) -> None:
    g = f.create_group("data", track_order=True)
    n = rec.nrow
    chunk = chunk_rows(rec)
    names = _tables.unique_names([rec.columns[c - 1] for c in nums], set(), "col", numbers=nums,
                                 usable=_dataset_name)
    f.attrs["columns"] = _strings(h5py, names)
    opts = {}
    if n > 0:
        opts["chunks"] = (chunk,)
        if level is not None:
            opts.update(compression="gzip", compression_opts=level, shuffle=True)
    datasets = []
    for c, name in zip(nums, names):
        ds = g.create_dataset(name, shape=(n,), dtype=np.float32, **opts)
        col = rec.header.columns[rec.file_columns[c - 1] - 1]
        ds.attrs["name"] = col.name
        ds.attrs["file_column"] = rec.file_columns[c - 1]
        ds.attrs["type"] = col.type
        for key in _FACTORS:
            ds.attrs[key] = np.float32(getattr(col, key))
        datasets.append(ds)
    if n == 0 or not nums:
        return

    # Whole chunks a piece, so that HDF5 writes each chunk once, straight from the piece.
    piece = chunk * max(1, PIECE_ROWS // chunk)
    pieces: "queue.Queue" = queue.Queue(maxsize=3)
    stop = threading.Event()
    reader = threading.Thread(target=_read_ahead, args=(rec, nums, piece, pieces, stop), daemon=True,
                              name="rlload-hdf5-read")
    reader.start()
    try:
        while True:
            item = pieces.get()
            if item is None:
                break
            if isinstance(item, BaseException):
                raise item
            j, lo, hi, values = item
            _write_piece(datasets[j], lo, values, chunk, level is None)
    finally:
        stop.set()
        reader.join()


def to_hdf5(rec, path, cols=None, compression=None, over=False) -> str:
    h5py = need("h5py", "Recording.to_hdf5", "python3-h5py")
    # A text is a list text, as the other writers take it: convert_many gives them one cols.
    nums = _tables.columns(rec, cols, texts=True)[0]
    level = _gzip_level(compression)
    target = os.fsdecode(os.fspath(path))
    with _outfile.replacing(target, over) as temp:
        with h5py.File(temp, "w", locking=False) as f:  # the temporary file is locked already
            _write_tables(h5py, f, rec)
            _write_columns(h5py, f, rec, nums, level)
    return os.fspath(path)
