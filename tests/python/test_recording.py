"""test_recording.py -- rlload.Recording as a resource and a sequence of sweeps: closing (by hand
or at the end of a with block) gives the file's descriptor back and refuses later reads while
what was read stays; len and iteration follow the sweep table; each sweep's x axis is the
column its status data name, or the row numbers when they name none."""

import os
import pickle

import numpy as np
import pytest

import rlload


def descriptors():
    return len(os.listdir("/proc/self/fd"))


def test_close_and_with_give_the_descriptor_back(recordings, tmp_path):
    path = recordings["sample"]
    rlload.open(path).close()  # the engine's own streams, opened once
    before = descriptors()

    rec = rlload.open(path)
    assert descriptors() == before + 1 and not rec.closed
    sweeps, status, whole = rec.sweeps, rec.status, rec.data()
    rec.close()
    assert descriptors() == before and rec.closed
    rec.close()  # again: nothing to do

    with rlload.open(path) as inside:
        assert descriptors() == before + 1
        np.testing.assert_array_equal(inside.data(), whole)
    assert descriptors() == before and inside.closed

    with pytest.raises(KeyError):  # an error inside the block closes it too, and goes on
        with rlload.open(path) as failing:
            raise KeyError("inside")
    assert descriptors() == before and failing.closed

    # What was read stays; what would read the file is refused, and writes nothing.
    assert len(rec) == 2 and rec.nrow == 9 and rec.header.title
    np.testing.assert_array_equal(rec.sweeps, sweeps)
    assert rec.status.tobytes() == status.tobytes()
    assert repr(rec).endswith(", closed>")
    reads = {
        "data": lambda: rec.data(),
        "a sweep": lambda: rec.sweep(1),
        "a row range": lambda: rec.data("time", rows=(0, 0)),
        "an iterated sweep": lambda: next(iter(rec)).data(),
        "x": lambda: rec.x(1),
        "to_text": lambda: rec.to_text(tmp_path / "t.txt"),
        "to_rl": lambda: rec.to_rl(tmp_path / "r"),
        "to_sdlist": lambda: rec.to_sdlist(tmp_path / "l.sd"),
        "to_header": lambda: rec.to_header(tmp_path / "h.txt"),
    }
    for read in reads.values():
        with pytest.raises(rlload.Error, match=r"^recording is closed$"):
            read()
    assert os.listdir(tmp_path) == []

    # A closed recording travels as its path and opens again at the other end.
    again = pickle.loads(pickle.dumps(rec))
    assert not again.closed
    np.testing.assert_array_equal(again.data(), whole)
    again.close()


# (recording, -col list): sweeps of every kind (none at all, one cut short at the end, a sweep
# of no rows), and a selection without file column 1, which has no sweeps.
SEQUENCES = [("sample", None), ("blocks", None), ("w3", None), ("nosd", None), ("blocks", [2, 3]), ("nsd0", None)]


@pytest.mark.parametrize("name,cols", SEQUENCES)
def test_len_and_iteration_follow_the_sweep_table(recordings, name, cols):
    with rlload.open(recordings[name], cols=cols) as rec:
        assert len(rec) == rec.nsweeps == len(rec.sweeps)
        assert bool(rec)  # a recording without sweeps is no empty one
        sweeps = list(rec)
        assert [sw.number for sw in sweeps] == list(range(1, len(rec) + 1))
        for k, sw in enumerate(rec, 1):
            assert sw.number == k and sw.recording is rec
            assert sw.rows == range(*rec.sweep_range(k))
            assert sw.rows.start == rec.sweeps[k - 1]
            assert sw.rows.stop == (rec.sweeps[k] if k < len(rec) else rec.nrow)
            np.testing.assert_array_equal(sw.data(), rec.sweep(k))
            np.testing.assert_array_equal(sw.data(rec.columns[-1]), rec.sweep(k)[:, -1])
        if sweeps:
            # The sweeps one after another are the rows from the first sweep's on.
            whole = rec.data()
            np.testing.assert_array_equal(np.concatenate([sw.data() for sw in sweeps]), whole[rec.sweeps[0]:])


# (recording, -col list, the column along x for each sweep: a name, or None for the row numbers).
# The blocks fixture's markers name column 21 (none), 0 (undecodable) and 2; the marker names a
# column of the file, so a recording opened without that column has no x column, and one opened
# without column 1 still finds its markers there.
XS = [
    ("sample", None, ["time", "time"]),
    ("sample", [2, 3], [None, None]),
    ("sample", [3, 1], ["time", "time"]),
    ("blocks", None, [None, None, "volt", "volt"]),
    ("blocks", [1, 3], [None, None, None, None]),
    ("blocks", [2, 3], [None, None, "volt", "volt"]),
    ("w1", None, ["signal 1"] * 3),
]


@pytest.mark.parametrize("name,cols,expected", XS)
def test_x_is_the_column_the_markers_name_or_the_row_numbers(recordings, name, cols, expected):
    with rlload.open(recordings[name], cols=cols) as rec:
        assert len(rec) == len(expected)
        for sw, col in zip(rec, expected):
            start, stop = rec.sweep_range(sw.number)
            want = np.arange(stop - start) if col is None else rec.data(col, sweep=sw.number)
            np.testing.assert_array_equal(sw.x, want)
            np.testing.assert_array_equal(rec.x(sw.number), want)
            assert sw.x.dtype == want.dtype
            assert repr(sw).endswith(f"x: {col or 'row'}>")
        with pytest.raises(rlload.Error, match=r"^No such sweep 0, number of sweeps="):
            rec.x(0)


def test_a_sweep_reads_as_it_is_shown(recordings):
    with rlload.open(recordings["sample"]) as rec:
        sw = list(rec)[1]
        assert repr(sw) == "<rlload.Sweep 2 of 'sample.rl': rows 5 to 8 (4 rows), x: time>"
        assert sw.rows[0] == 5 and sw.rows[-1] == 8 and len(sw.rows) == 4
    with rlload.open(recordings["blocks"]) as rec:
        last = list(rec)[-1]  # the block cut short at the end starts a sweep of no rows
        assert len(last.rows) == 0 and last.data().shape == (0, 3) and last.x.shape == (0,)
        assert "no rows" in repr(last)
