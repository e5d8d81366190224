"""test_pandas.py -- the data frames of a recording: to_dataframe holds every data row once, with
data()'s values bit for bit, its sweep, its row within the sweep and the status values in force;
sweep_table and status_frame against the status blocks; names that clash are made unique
rather than lost."""

import numpy as np
import pytest

import rlload
import rlfixture as fx

pd = pytest.importorskip("pandas")

NAMES = ["sample", "blocks", "seven_items", "nsd0", "format2", "nosd", "mixed", "w3"]


def in_force_by_walk(rec, rows):
    """The block in force at each row, walked block by block: the last block at or before the
    row, -1 before every block."""
    st = rec.status
    out = np.full(len(rows), -1)
    for b in range(len(st)):
        out[np.asarray(rows) >= st["row"][b]] = b
    return out


def bits(a):
    return np.ascontiguousarray(a, dtype=np.float32).view(np.uint32)


@pytest.mark.parametrize("name", NAMES)
def test_every_data_row_once_with_its_sweep_and_status(recordings, name):
    rec = rlload.open(recordings[name])
    df = rec.to_dataframe(status=True)
    data = rec.data()
    items = list(rec.status.dtype.names[3:])
    assert list(df.columns) == ["sweep", "row"] + rec.columns + items
    assert len(df) == rec.nrow
    assert all(df[c].dtype == np.float32 for c in rec.columns)
    # In file order, so the values are data() itself; each sweep is data(sweep=k).
    np.testing.assert_array_equal(bits(df[rec.columns].to_numpy()), bits(data))
    first = int(rec.sweeps[0]) if rec.nsweeps else rec.nrow
    lead = df[df["sweep"] == 0]
    assert list(lead.index) == list(range(first)) and list(lead["row"]) == list(range(first))
    for k in range(1, rec.nsweeps + 1):
        part = df[df["sweep"] == k]
        np.testing.assert_array_equal(bits(part[rec.columns].to_numpy()), bits(rec.sweep(k)))
        assert list(part["row"]) == list(range(len(part)))
    at = in_force_by_walk(rec, np.arange(rec.nrow))
    for item in items:
        want = np.where(at >= 0, rec.status[item][np.maximum(at, 0)], np.nan).astype(np.float32)
        np.testing.assert_array_equal(df[item].to_numpy(), want)


def test_selections(recordings):
    rec = rlload.open(recordings["blocks"])
    df = rec.to_dataframe(cols=["amp", 1], sweeps=[3, 1], status=["flow", 1])
    assert list(df.columns) == ["sweep", "row", "amp", "time", "flow", "temp"]
    np.testing.assert_array_equal(df[["amp", "time"]].to_numpy(), rec.data([3, 1], sweep=[3, 1]))
    assert list(df["sweep"]) == [3] * (rec.sweep_range(3)[1] - rec.sweep_range(3)[0]) + [1] * 2
    # A sweep without rows is there, empty; one sweep as a number.
    assert len(rec.to_dataframe(sweeps=4)) == 0
    assert list(rec.to_dataframe(sweeps=2)["row"]) == list(range(6))
    with pytest.raises(rlload.Error, match=r"^No such sweep 5, number of sweeps=4\.$"):
        rec.to_dataframe(sweeps=[1, 5])
    with pytest.raises(rlload.Error, match="No such status item 'gain'"):
        rec.to_dataframe(status="gain")
    with pytest.raises(rlload.Error, match=r"No such status item 4, number of items=3\."):
        rec.to_dataframe(status=4)
    with pytest.raises(rlload.Error, match="No such column 'x'"):
        rec.to_dataframe(cols=["x"])


@pytest.mark.parametrize("name", NAMES)
def test_sweep_table_and_status_frame_against_the_blocks(recordings, name):
    rec = rlload.open(recordings[name])
    st = rec.status
    items = list(st.dtype.names[3:])
    table = rec.sweep_table()
    assert list(table.columns) == ["first_row", "nrows"] + items
    assert list(table.index) == list(range(1, rec.nsweeps + 1)) and table.index.name == "sweep"
    stops = list(rec.sweeps[1:]) + [rec.nrow]
    for k in range(1, rec.nsweeps + 1):
        row = table.loc[k]
        assert (row["first_row"], row["nrows"]) == (rec.sweeps[k - 1], stops[k - 1] - rec.sweeps[k - 1])
        b = in_force_by_walk(rec, [rec.sweeps[k - 1]])[0]
        assert [row[i] for i in items] == [st[i][b] for i in items]

    frame = rec.status_frame()
    assert list(frame.index) == list(range(1, len(st) + 1)) and frame.index.name == "block"
    for field in st.dtype.names:
        np.testing.assert_array_equal(frame[field].to_numpy(), st[field])


def test_names_that_clash_are_made_unique(tmp_path):
    # Columns and items named like the frames' own columns, an empty name, a name twice.
    cols = [fx.Col("t"), fx.Col("sweep"), fx.Col(""), fx.Col("t")]
    items = [fx.Itm(name="sweep"), fx.Itm(name="nrows"), fx.Itm(name="t"), fx.Itm(name="")]
    rows = [[0.5, 1, 2, 3]] + fx.block(4, 1.00102e20, [10, 20, 30, 40]) + [[1.5, 4, 5, 6], [2.5, 7, 8, 9]]
    rec = rlload.open(fx.RLFile(cols, rows, items).write(tmp_path / "clash.rl"))
    df = rec.to_dataframe(status=True)
    assert list(df.columns) == ["sweep", "row", "t", "col2", "col3", "col4", "item1", "nrows", "item3", "item4"]
    np.testing.assert_array_equal(df[["t", "col2", "col3", "col4"]].to_numpy(), rec.data())
    assert list(df["sweep"]) == [0, 1, 1]
    np.testing.assert_array_equal(df["item1"].to_numpy(), [np.nan, 10, 10])
    table = rec.sweep_table()
    assert list(table.columns) == ["first_row", "nrows", "item1", "item2", "t", "item4"]
    assert list(table.loc[1]) == [1, 2, 10, 20, 30, 40]
