"""test_data.py -- the values of rlload.Recording against the command line: data() bit for bit
what the RL writer saves, and laid out as the text export lays out its sweeps, character for
character what -textfile writes; the status data as -sdfile lists them; lazy reads of sweeps
and row ranges equal to slices of the whole; describe as --info prints it and as the recording
reads."""

import json
import os
import re

import numpy as np
import pytest

import rlload
from conftest import cli, rlgen
import rlfixture as fx

# (recording, columns opened or None): selections with file column 1 and without, which a
# recording reads alike: its marker rows come from file column 1 whatever its columns.
CASES = [
    ("w1", None), ("w1", [1, 3, 8]), ("w1", [2, 5]),
    ("w2", None), ("mixed", None), ("mixed", [1, 4]), ("w3", None), ("nosd", None),
    ("blocks", None), ("blocks", [1, 3]), ("blocks", [2, 3]),
    ("near_identity", None), ("near_identity", [2, 3]),
    ("seven_items", None), ("seven_items", [1, 3]),
    ("format2", None), ("format3", None), ("nsd0", None), ("sample", None),
]


def col_args(cols):
    """The command line's options for the columns of a recording opened with cols: its file
    columns as output columns of a load of every column, which finds the marker rows as a
    recording does (a -col without column 1 would take them for data)."""
    return [] if cols is None else ["-ocol", ",".join(map(str, sorted(set(cols))))]


def g(v) -> str:
    """The system's %g: six significant digits, the exponent in three digits."""
    s = "%g" % float(v)
    m = re.match(r"^(.*e[+-])(\d+)$", s)
    return m.group(1) + m.group(2).rjust(3, "0") if m else s


def expected_text(rec, data, test, sditem=0, sep="\t"):
    """The text export as the layout rules make it from the recording's values and sweeps; test
    is the row test column (file column 1, in which a value of 1e10 or more is no data row)."""
    nsd = rec.header.nsd
    if nsd < 0 or rec.nsweeps == 0:
        return "".join(sep.join(g(v) for v in row) + "\r\n" for row in data)
    st = rec.status
    names = st.dtype.names[3:]

    def status_value(r):
        if sditem - 1 >= nsd:
            return 0.0
        i = int(np.searchsorted(st["row"][1:], r, side="right"))
        return st[names[sditem - 1]][i]

    nf = data.shape[1] + (1 if sditem else 0)
    blank = sep.join([" " * 9] * nf)
    starts = list(rec.sweeps) + [rec.nrow]
    cur = starts[:-1]
    last = [s - 1 for s in starts[1:]]
    active = [True] * len(cur)
    lines = []
    while True:
        line = []
        for k in range(len(cur)):
            if not active[k]:
                line.append(blank + sep)
                continue
            shown = ""
            while cur[k] <= last[k]:
                r = cur[k]
                cur[k] += 1
                if test[r] < np.float32(1e10):
                    fields = ([g(status_value(r))] if sditem else []) + [g(v) for v in data[r]]
                    shown = sep.join(f.rjust(9) for f in fields)
                    break
            if cur[k] > last[k]:
                active[k] = False
            line.append(shown + sep)
        lines.append("".join(line) + "\r\n")
        if not any(active):
            return "".join(lines)


@pytest.mark.parametrize("name,cols", CASES)
def test_data_is_what_the_command_line_writes(recordings, tmp_path, name, cols):
    path = recordings[name]
    rec = rlload.open(path, cols=cols)
    data = rec.data()
    assert data.dtype == np.float32 and data.flags.c_contiguous
    assert data.shape == (rec.nrow, len(rec.columns))

    rc, err = cli(path, *col_args(cols), "-ofile", tmp_path / "out", cwd=tmp_path)
    assert rc == 0, err
    names, saved = fx.read_rl(tmp_path / "out,510")
    assert names == rec.columns
    np.testing.assert_array_equal(data.view(np.uint32), saved.view(np.uint32))

    rc, err = cli(path, *col_args(cols), "-textfile", tmp_path / "out.txt", "-sditem", 1, cwd=tmp_path)
    assert rc == 0, err
    text = open(tmp_path / "out.txt", "rb").read().decode("latin-1")
    assert text == expected_text(rec, data, rlload.open(path).data(1), sditem=1)


def parse_sdlist(text):
    out = []
    for line in text.splitlines():
        row, rest = line.split("\t", 1)
        f = rest.split()
        out.append((int(row), f))
    return out


@pytest.mark.parametrize("name,cols", CASES)
def test_status_is_the_list_of_the_command_line(recordings, tmp_path, name, cols):
    # Every item, whichever columns hold them: the list of a load of every column.
    rec = rlload.open(recordings[name], cols=cols)
    rc, err = cli(recordings[name], "-sdfile", tmp_path / "l.sd", cwd=tmp_path)
    assert rc == 0, err
    listed = parse_sdlist(open(tmp_path / "l.sd").read())
    st = rec.status
    assert len(listed) == len(st)
    nitems = max(rec.header.nsd, 0)
    for (row, fields), b in zip(listed, st):
        assert row == b["row"]
        values = fields[-nitems:] if nitems else []
        assert values == [g(b[n]) for n in st.dtype.names[3:]]
        if len(fields) == nitems + 2:  # the marker could be decoded
            assert int(fields[0]) == b["xcol"] and fields[1] == g(b["marker"])


def test_a_block_the_store_does_not_keep_stays_as_data(recordings):
    # The fixture's marker of 2.5e15 is counted but not stored: its rows are data rows, the
    # first column as stored, the item cells converted by the items' factors.
    rec = rlload.open(recordings["blocks"])
    data = rec.data()
    hits = np.flatnonzero(data[:, 0] == np.float32(2.5e15))
    assert len(hits) == 1
    r = hits[0]
    assert data[r, 1] == np.float32(7 * 2 + 1) and data[r, 2] == 8  # temp's factors, then press
    assert data[r + 1, 1] == 9 and data[r + 1, 2] == 0               # flow, then a cell of no item
    # Five blocks stored (the one of 1e20 too, undecodable), four of them sweep starts.
    assert len(rec.status) == 5 and rec.nsweeps == 4
    assert list(rec.status["xcol"]) == [21, 0, 21, 2, 2]


def test_a_recording_without_column_1_keeps_its_status_data(recordings, tmp_path):
    # Column 2 has f2 1.000001: left as read when status data are not looked for, converted
    # when they are. A recording opened without column 1 still has its marker rows, so it
    # converts as a load of every column does, where the command line's -col 2,3 takes the
    # block's row for data and leaves the column as read.
    path = recordings["near_identity"]
    with_sd = rlload.open(path).data("y")
    rec = rlload.open(path, cols=[2, 3])
    assert rec.nsweeps == 1 and len(rec.status) == 1 and list(rec.status[0])[3:] == [1.5, 2.5]
    np.testing.assert_array_equal(rec.data("y").view(np.uint32), with_sd.view(np.uint32))
    rc, err = cli(path, "-col", "2,3", "-ofile", tmp_path / "plain", cwd=tmp_path)
    assert rc == 0, err
    plain = np.delete(fx.read_rl(tmp_path / "plain,510")[1][:, 0], 6)  # less the block's row, data there
    assert plain.shape == with_sd.shape and not np.array_equal(plain, with_sd)


@pytest.mark.parametrize("name", ["w1", "mixed", "blocks", "seven_items", "sample"])
def test_lazy_reads_are_slices_of_the_whole(recordings, name):
    rec = rlload.open(recordings[name])
    whole = rec.data()
    n = rec.nrow
    for k in range(1, rec.nsweeps + 1):
        a, b = rec.sweep_range(k)
        np.testing.assert_array_equal(rec.sweep(k), whole[a:b])
        np.testing.assert_array_equal(rec.data("time" if "time" in rec.columns else 1, sweep=k), whole[a:b, 0])
        np.testing.assert_array_equal(rec.data(sweep=k, rows=slice(1, -1)), whole[a:b][1:-1])
    # Ranges that start and end at every status-data block's row and around it.
    edges = sorted({0, n} | {int(r) + d for r in rec.status["row"] for d in (-1, 0, 1)})
    edges = [e for e in edges if 0 <= e <= n]
    for lo in edges:
        for hi in edges[::3]:
            np.testing.assert_array_equal(rec.data(rows=(lo, hi)), whole[lo:hi])
    cols = list(range(len(rec.columns), 0, -1))  # backwards, and once more the first
    np.testing.assert_array_equal(rec.data(cols + [1], rows=range(3, n - 2)), whole[3:n - 2][:, [c - 1 for c in cols] + [0]])
    if rec.nsweeps >= 3:
        np.testing.assert_array_equal(rec.data(sweep=[3, 1]), np.concatenate([rec.sweep(3), rec.sweep(1)]))


def test_large_reads_spread_over_threads_equal_one_thread(tmp_path):
    # 8 columns of 600 000 rows: past the size from which a read is split between threads.
    p = rlgen(tmp_path / "big.rl", "-c", 8, "-r", 600000, "-k", 1000, "-s", 10, "-t", "mixed")
    rec = rlload.open(p)
    whole = rec.data()
    by_column = np.stack([rec.data(c) for c in range(1, 9)], axis=1)
    np.testing.assert_array_equal(whole, by_column)
    rc, err = cli(p, "-ofile", tmp_path / "big", cwd=tmp_path)
    assert rc == 0, err
    np.testing.assert_array_equal(whole.view(np.uint32), fx.read_rl(tmp_path / "big,510")[1].view(np.uint32))


def test_a_read_where_no_thread_can_start_gives_the_same_values():
    # 2,000,000 rows of 4 columns, read by a process that may start no thread (a limit of one
    # process for its user, taken as nobody when the tests run as root, whom it would not bind):
    # the read runs on the calling thread instead of ending the process.
    import hashlib
    import resource
    import shutil
    import subprocess
    import sys
    import tempfile

    folder = tempfile.mkdtemp(prefix="rlload-nproc-")
    try:
        os.chmod(folder, 0o755)
        p = rlgen(os.path.join(folder, "big.rl"), "-c", 4, "-r", 2000000, "-k", 1000, "-s", 10)
        os.chmod(p, 0o644)
        want = hashlib.sha256(rlload.open(p).data().tobytes()).hexdigest()

        def no_threads():
            if os.geteuid() == 0:
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)
            resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))

        code = ("import hashlib, threading, rlload\n"
                "try:\n    threading.Thread(target=print).start(); print('threads')\n"
                "except RuntimeError:\n    pass\n"
                "print(hashlib.sha256(rlload.open(%r).data().tobytes()).hexdigest())" % p)
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
        env.pop("RLLOAD_THREADS", None)
        r = subprocess.run([sys.executable, "-c", code], preexec_fn=no_threads, env=env, capture_output=True,
                           text=True, cwd=folder)
        assert r.returncode == 0, r.stderr
        assert r.stdout.split() == [want]  # no thread started, and the same values
    finally:
        shutil.rmtree(folder)


def test_selections_by_name_and_number(recordings):
    rec = rlload.open(recordings["sample"], cols=["voltage", "time"])
    assert rec.columns == ["time", "voltage"] and rec.file_columns == [1, 3]
    np.testing.assert_array_equal(rec.data("voltage"), rlload.open(recordings["sample"]).data(3))
    assert rec.data(2).ndim == 1 and rec.data([2]).shape == (rec.nrow, 1)
    with pytest.raises(rlload.Error, match="No such column 'current'"):
        rec.data("current")
    with pytest.raises(rlload.Error, match=r"^No such column 3, number of columns=2\.$"):
        rec.data([1, 3])
    with pytest.raises(rlload.Error, match=r"^No such sweep 3, number of sweeps=2\.$"):
        rec.sweep(3)
    with pytest.raises(rlload.Error, match=r"^No such column 4, number of columns=3\.$"):
        rlload.open(recordings["sample"], cols=[1, 4])
    assert rec.data(rows=(5, 2)).shape == (0, 2)


@pytest.mark.parametrize("name", ["sample", "blocks", "seven_items", "nosd", "w1"])
def test_describe_tells_what_the_recording_holds(recordings, name):
    """rlload.describe is what `rlload --info` prints, and its JSON says what the Recording
    reads: the rows, the blocks, each sweep's rows and the status in force at its first row."""
    path = recordings[name]
    import subprocess
    from conftest import DRIVER
    info = subprocess.run([DRIVER, "--info", path], capture_output=True, check=True).stdout
    assert rlload.describe(path) == info.decode("latin-1")
    d = json.loads(rlload.describe(path, json=True))
    rec = rlload.open(path)
    assert d["file"] == path and d["rows"] == rec.nrow and d["file_rows"] == rec.header.nrow
    assert [c["name"] for c in d["columns"]] == rec.columns
    assert d["blocks"] == len(rec.status)
    spans = [rec.sweep_range(k) for k in range(1, rec.nsweeps + 1)]
    assert [(s["first"], s["first"] + s["rows"]) for s in d["sweeps"]] == spans
    st = rec.status
    for s in d["sweeps"]:
        i = max(0, int(np.searchsorted(st["row"], s["first"], side="right")) - 1)
        assert s["xcol"] == st["xcol"][i]
        # The shortest decimal of each binary32 value reads back as that value.
        assert [np.float32(v) for v in s["status"]] == [st[n][i] for n in st.dtype.names[3:]]
    assert d["header"] == list(rec.header.lines)


def test_describe_refuses_a_damaged_file(tmp_path, recordings):
    bad = tmp_path / "bad.rl"
    bad.write_bytes(open(recordings["blocks"], "rb").read()[:-3])
    with pytest.raises(rlload.Error, match="Unexpected end of file"):
        rlload.describe(bad)
