"""test_plot.py -- rlload.plot and rlload.plot_status on matplotlib's Agg backend, checked by the
figure's structure rather than its pixels: one axis per column labelled with its name, one line
per sweep drawn, the x data the x column or the row numbers, the x column never drawn against
itself, the many sweeps of a long recording thinned with a note in the title; each figure is
rendered to a PNG. Without matplotlib they say how to get it."""

import importlib.util
import sys

import numpy as np
import pytest

import rlload
from conftest import rlgen
import rlfixture as fx

PNG = b"\x89PNG\r\n\x1a\n"
HAVE_MATPLOTLIB = importlib.util.find_spec("matplotlib") is not None
if HAVE_MATPLOTLIB:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt


@pytest.fixture(autouse=True)
def figures(request):
    """Every test but the one without matplotlib draws, and its figures are closed after it."""
    if "without_matplotlib" not in request.node.name and not HAVE_MATPLOTLIB:
        pytest.skip("matplotlib is not installed (python3-matplotlib)")
    yield
    if HAVE_MATPLOTLIB:
        plt.close("all")


def rendered(fig, tmp_path, name="figure.png"):
    fig.savefig(tmp_path / name, dpi=40)
    assert (tmp_path / name).read_bytes()[:8] == PNG
    return fig


def ylabels(fig):
    return [a.get_ylabel() for a in fig.axes if a.get_ylabel() != "sweep"]


def drawn(fig):
    """The axes that hold lines (not a colour bar)."""
    return [a for a in fig.axes if a.get_lines()]


def test_the_sample_along_its_x_column(recordings, tmp_path):
    rec = rlload.open(recordings["sample"])
    fig = rendered(rlload.plot(rec), tmp_path)
    assert ylabels(fig) == ["current", "voltage"]  # time is the x axis, not drawn against itself
    axes = drawn(fig)
    assert axes[-1].get_xlabel() == "time"
    for a, col in zip(axes, ["current", "voltage"]):
        assert len(a.get_lines()) == 2
        for k, line in enumerate(a.get_lines(), 1):
            x, y = line.get_data()
            np.testing.assert_array_equal(x, rec.sweep(k, "time"))
            np.testing.assert_array_equal(y, rec.sweep(k, col))
    assert [t.get_text() for t in axes[0].get_legend().get_texts()] == ["sweep 1", "sweep 2"]
    assert fig._suptitle.get_text() == "sample.rl: sweeps 1, 2"
    # The axes share x: one range for all.
    assert axes[0].get_shared_x_axes().joined(axes[0], axes[1])


# (options, y labels, x label, lines per axis)
SAMPLE_CASES = [
    (dict(cols=[1, 2]), ["current"], "time", 2),             # the x column asked for is left out
    (dict(cols=["time"]), ["time"], "row in sweep", 2),      # nothing else: time along the rows
    (dict(x="row"), ["time", "current", "voltage"], "row in sweep", 2),
    (dict(x="voltage", cols=["current", "voltage"]), ["current"], "voltage", 2),
    (dict(sweeps="2"), ["current", "voltage"], "time", 1),
    (dict(sweeps=[2, 1], cols="voltage"), ["voltage"], "time", 2),
]


@pytest.mark.parametrize("options,labels,xlabel,lines", SAMPLE_CASES)
def test_the_sample_with_options(recordings, tmp_path, options, labels, xlabel, lines):
    rec = rlload.open(recordings["sample"])
    fig = rendered(rlload.plot(rec, **options), tmp_path)
    assert ylabels(fig) == labels
    assert drawn(fig)[-1].get_xlabel() == xlabel
    assert all(len(a.get_lines()) == lines for a in drawn(fig))
    if xlabel == "row in sweep":
        k = 1
        np.testing.assert_array_equal(drawn(fig)[0].get_lines()[0].get_xdata(), np.arange(len(rec.sweep(k))))


def test_what_cannot_be_drawn_is_refused(recordings):
    rec = rlload.open(recordings["sample"])
    with pytest.raises(ValueError, match="the x column 'time'"):
        rlload.plot(rec, cols=["time"], x="time")
    with pytest.raises(rlload.Error, match=r"^No such sweep 3, number of sweeps=2\.$"):
        rlload.plot(rec, sweeps=[1, 3])
    with pytest.raises(ValueError, match="none given"):
        rlload.plot(rec, sweeps=[])
    with pytest.raises(ValueError, match="2 axes are needed"):
        rlload.plot(rec, ax=plt.subplots()[1])
    fig, axs = plt.subplots(2, 1)
    assert rlload.plot(rec, ax=axs) is fig and all(len(a.get_lines()) == 2 for a in axs)


def test_four_hundred_sweeps_are_thinned_to_fifty(tmp_path):
    # 400 sweeps of 49 rows (the last one 48); the markers name column 2, a noisy sine: the rows go along x.
    rec = rlload.open(rlgen(tmp_path / "many.rl", "-c", 3, "-r", 20000, "-k", 50, "-s", 1))
    assert rec.nsweeps == 400
    fig = rendered(rlload.plot(rec), tmp_path)
    axes = drawn(fig)
    assert ylabels(fig) == rec.columns and len(fig.axes) == 3 + 1  # a colour bar, no legend
    assert axes[0].get_legend() is None
    assert fig._suptitle.get_text().startswith("many.rl: every 8th of 400 sweeps, 1 to 393")
    assert axes[-1].get_xlabel() == "row in sweep"
    for a, col in zip(axes, rec.columns):
        assert len(a.get_lines()) == 50
        for i in (0, 1, 49):
            x, y = a.get_lines()[i].get_data()
            np.testing.assert_array_equal(y, rec.sweep(1 + 8 * i, col))
            np.testing.assert_array_equal(x, np.arange(len(y)))
    fig = rendered(rlload.plot(rec, sweeps="all", cols=[3]), tmp_path)
    assert len(drawn(fig)[0].get_lines()) == 400 and "every" not in fig._suptitle.get_text()


def test_two_byte_columns(tmp_path):
    rec = rlload.open(rlgen(tmp_path / "w2.rl", "-c", 4, "-r", 6000, "-k", 500, "-s", 3, "-t", 2))
    fig = rendered(rlload.plot(rec), tmp_path)
    assert ylabels(fig) == rec.columns
    assert [t.get_text() for t in drawn(fig)[0].get_legend().get_texts()] == [f"sweep {k}" for k in range(1, 5)]
    for a, col in zip(drawn(fig), rec.columns):
        for k, line in enumerate(a.get_lines(), 1):
            np.testing.assert_array_equal(line.get_ydata().view(np.uint32), rec.sweep(k, col).view(np.uint32))


def two_sweeps(t1, t2):
    """Two sweeps whose markers name column 1 (t) as the x column, with t1 and t2 in it."""
    rows = fx.block(2, 1.00101e20, [5]) + [[t, 10 * t] for t in t1]
    rows += fx.block(2, 1.00101e20, [6]) + [[t, -t] for t in t2]
    return fx.RLFile([fx.Col("t"), fx.Col("v")], rows, [fx.Itm(name="gain")])


# (t in sweep 1, t in sweep 2, sweeps drawn, the x label): the x column goes along x only where
# it increases within every sweep drawn.
X_CASES = [
    ([0, 1, 2], [0, 2, 3], None, "t"),
    ([0, 1, 2], [0, 2, 1], None, "row in sweep"),
    ([0, 1, 2], [0, 2, 1], [1], "t"),
    ([0, 1, 2], [4, 4, 5], None, "row in sweep"),  # equal values do not increase
]


@pytest.mark.parametrize("t1,t2,sweeps,xlabel", X_CASES)
def test_the_x_column_only_where_it_increases(tmp_path, t1, t2, sweeps, xlabel):
    rec = rlload.open(two_sweeps(t1, t2).write(tmp_path / "x.rl"))
    fig = rendered(rlload.plot(rec, sweeps=sweeps), tmp_path)
    assert drawn(fig)[-1].get_xlabel() == xlabel
    assert ylabels(fig) == (["v"] if xlabel == "t" else ["t", "v"])
    line = drawn(fig)[-1].get_lines()[0]
    np.testing.assert_array_equal(line.get_xdata(), t1 if xlabel == "t" else np.arange(3))


def test_a_recording_without_sweeps_is_drawn_whole(recordings, tmp_path):
    rec = rlload.open(recordings["nosd"])
    fig = rendered(rlload.plot(rec), tmp_path)
    assert ylabels(fig) == rec.columns and drawn(fig)[-1].get_xlabel() == "row"
    for a, col in zip(drawn(fig), rec.columns):
        (line,) = a.get_lines()
        np.testing.assert_array_equal(line.get_xdata(), np.arange(rec.nrow))
        np.testing.assert_array_equal(line.get_ydata(), rec.data(col))
        assert a.get_legend() is None
    assert fig._suptitle.get_text() == f"nosd.rl: all {rec.nrow} rows (no sweeps)"


def test_status_items_against_the_sweep_number(recordings, tmp_path):
    rec = rlload.open(recordings["sample"])
    fig = rendered(rlload.plot_status(rec), tmp_path)
    assert ylabels(fig) == ["temp", "gain", "stim"] and fig.axes[-1].get_xlabel() == "sweep"
    for a in fig.axes:
        x, y = a.get_lines()[0].get_data()
        np.testing.assert_array_equal(x, [1, 2, 2])  # blocks at rows 0, 5 and 7: sweeps 1, 2, 2
        np.testing.assert_array_equal(y, rec.status[a.get_ylabel()])
    for items in (["gain"], 2, "gain"):
        assert ylabels(rlload.plot_status(rec, items=items)) == ["gain"]
    for bad, message in ((4, r"^No such status item 4, number of items=3\.$"), ("nope", "No such status item 'nope'")):
        with pytest.raises(rlload.Error, match=message):
            rlload.plot_status(rec, items=[bad])
    with pytest.raises(ValueError, match="no status data"):
        rlload.plot_status(rlload.open(recordings["nosd"]))

    # Blocks that start no sweep: along x the block number.
    rows = [[1, 1]] + fx.block(2, 1.00102e21, [7]) + [[2, 2]] + fx.block(2, 1.00102e21, [8])
    rec = rlload.open(fx.RLFile([fx.Col("t"), fx.Col("v")], rows, [fx.Itm(name="gain")]).write(tmp_path / "b.rl"))
    fig = rendered(rlload.plot_status(rec), tmp_path)
    assert rec.nsweeps == 0 and fig.axes[-1].get_xlabel() == "status-data block"
    np.testing.assert_array_equal(fig.axes[0].get_lines()[0].get_data(), [[1, 2], [7, 8]])


def test_without_matplotlib_it_says_how_to_get_it(recordings, monkeypatch):
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    monkeypatch.setitem(sys.modules, "matplotlib.pyplot", None)
    rec = rlload.open(recordings["sample"])
    for draw in (rlload.plot, rlload.plot_status):
        with pytest.raises(ImportError, match="python3-matplotlib"):
            draw(rec)
