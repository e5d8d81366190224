"""test_neo.py -- rlload.neo: neo's own RawIO compliance checks pass on our recordings, and
read_block gives a segment per sweep (and one for the rows before the first), the columns'
values bit for bit, the status blocks as events, and the clock of the x column or of the rows."""

import numpy as np
import pytest

import rlload
import rlfixture as fx

pytest.importorskip("neo")
compliance = pytest.importorskip("neo.test.rawiotest.rawio_compliance")
from rlload.neo import RLIO, RLRawIO  # noqa: E402

CHECKS = [compliance.header_is_total, compliance.count_element, compliance.read_analogsignals,
          compliance.read_spike_times, compliance.read_spike_waveforms, compliance.read_events,
          compliance.has_annotations]


def timed(tmp_path):
    """Three sweeps of a uniform clock in ms steps (1 kHz) and two status items, a change of
    gain within sweep 2, and a first column the markers do not name: time is column 2."""
    cols = [fx.Col("trace"), fx.Col("t_s", f2=0.001), fx.Col("amp", type=0x22, f2=0.5)]
    items = [fx.Itm(1, name="gain"), fx.Itm(2, name="temp")]
    rows = []
    for k, n in enumerate((1500, 700, 1200)):
        rows += fx.block(3, 1.00202e20, [k + 1, 20 + k])
        for i in range(n):
            rows.append([np.sin(i / 50), 100 * k + i, (i % 200) - 100])
            if k == 1 and i == 300:
                rows += fx.block(3, 1.00202e21, [9, 20 + k])
    return fx.RLFile(cols, rows, items).write(tmp_path / "timed.rl")


@pytest.fixture
def paths(recordings, tmp_path):
    return dict(recordings, timed=timed(tmp_path))


# The sample; several sweeps and items with the clock of their x column; no status data at all;
# two-byte columns; leading rows, an undecodable marker and an empty last sweep.
@pytest.mark.parametrize("name", ["sample", "timed", "nosd", "w2", "blocks"])
def test_neo_compliance(paths, name):
    reader = RLRawIO(paths[name])
    assert "nb_block" not in repr(reader)
    reader.parse_header()
    assert "nb_block" in repr(reader)
    for check in CHECKS:
        check(reader)


def test_read_block(paths):
    rec = rlload.open(paths["timed"])
    block = RLIO(paths["timed"]).read_block()
    assert block.annotations["time_base"] == "x column 't_s', read as seconds"
    assert [s.annotations["sweep"] for s in block.segments] == [1, 2, 3]
    ends = []
    for k, seg in enumerate(block.segments, 1):
        sig, = seg.analogsignals
        np.testing.assert_array_equal(sig.magnitude.view(np.uint32), rec.sweep(k).view(np.uint32))
        assert list(sig.array_annotations["channel_names"]) == rec.columns
        assert list(sig.array_annotations["channel_ids"]) == ["1", "2", "3"]
        assert float(sig.sampling_rate.rescale("Hz")) == 1000.0
        assert float(sig.t_start.rescale("s")) == np.float32(rec.sweep(k, "t_s")[0])
        ends.append(float(sig.t_stop))
        ev, = seg.events
        a, b = rec.sweep_range(k)
        mine = rec.status[(rec.status["row"] >= a) & (rec.status["row"] < b)]
        np.testing.assert_array_equal(ev.array_annotations["row"], mine["row"])
        np.testing.assert_array_equal(ev.array_annotations["gain"], mine["gain"])
        assert list(ev.labels) == ["sweep start"] + ["status"] * (len(mine) - 1)
        np.testing.assert_allclose(ev.times.rescale("s").magnitude,
                                   sig.t_start.magnitude + (mine["row"] - a) / 1000.0)
    assert len(block.segments[1].events[0]) == 2  # the change of gain in sweep 2
    np.testing.assert_allclose(ends, [1.5, 0.1 + 0.7, 0.2 + 1.2], rtol=1e-6)

    # A selection: only the columns opened are channels, with their file column as id.
    sig = RLIO(paths["timed"], cols=[2, 3]).read_block().segments[0].analogsignals[0]
    assert list(sig.array_annotations["channel_ids"]) == ["2", "3"]


def test_every_row_and_block_in_one_segment(paths):
    # Two leading rows, a block at exactly 1e20 (no x column), a sweep with two blocks and a
    # last sweep cut short after its marker: five segments, every row and block once.
    rec = rlload.open(paths["blocks"])
    reader = RLRawIO(paths["blocks"])
    reader.parse_header()
    block = RLIO(paths["blocks"]).read_block()
    assert [s.annotations["sweep"] for s in block.segments] == [0, 1, 2, 3, 4]
    values = np.concatenate([s.analogsignals[0].magnitude for s in block.segments])
    np.testing.assert_array_equal(values, rec.data())
    rows = np.concatenate([s.events[0].array_annotations["row"] for s in block.segments])
    np.testing.assert_array_equal(rows, rec.status["row"])
    assert [len(s.events[0]) for s in block.segments] == [0, 1, 2, 1, 1]
    assert block.annotations["time_base"].startswith("row number (a row a millisecond)")
    assert reader.segment_t_stop(0, 4) > reader.segment_t_start(0, 4) == 0.011


@pytest.mark.parametrize("name,cols,time_base,rate", [
    ("sample", None, "x column 'time', read as seconds", 10.0),
    ("timed", None, "x column 't_s', read as seconds", 1000.0),
    # Steps of 3: a clock of a third per second, slow but the x column's own.
    ("format2", None, "x column 'v', read as seconds", 1 / 3),
    # The marker names a column of the file; opened without it, the rows are the clock.
    ("timed", [1, 3], "row number (a row a millisecond): the x column 2 is not among the recording's columns", 1000.0),
    ("timed", [2, 3], "x column 't_s', read as seconds", 1000.0),
    ("blocks", None, "row number (a row a millisecond): the x column 21 is not among the recording's columns", 1000.0),
    ("nosd", None, "row number (a row a millisecond): no x column is named", 1000.0),
    ("w1", None, "row number (a row a millisecond): the steps of the x column 'signal 1' are not uniform", 1000.0),
    ("near_identity", None, "row number (a row a millisecond): the sweeps' steps in the x column differ", 1000.0),
])
def test_clock(paths, name, cols, time_base, rate):
    reader = RLRawIO(paths[name], cols=cols)
    reader.parse_header()
    assert reader.raw_annotations["blocks"][0]["time_base"] == time_base
    assert reader.get_signal_sampling_rate() == pytest.approx(rate, rel=1e-12)
    if time_base.startswith("row number"):
        rec = rlload.open(paths[name], cols=cols)
        firsts = [reader.get_signal_t_start(0, i) for i in range(reader.segment_count(0))]
        assert firsts == [s / 1000.0 for s in ([0] if rec.nsweeps == 0 or rec.sweeps[0] else []) + list(rec.sweeps)]
