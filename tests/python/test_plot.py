"""test_plot.py -- rlload.plot draws one line per sweep and column on matplotlib's Agg backend and
renders to a PNG; without matplotlib it says how to get it."""

import sys

import numpy as np
import pytest

import rlload


def test_plot_renders_the_sweeps(recordings, tmp_path):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    rec = rlload.open(recordings["sample"])
    ax = rlload.plot(rec, sweep=[1, 2], cols=["current", "voltage"])
    assert len(ax.lines) == 4
    # Along x the sweep's x column (time, which its status data name), the sweep's values up.
    x, y = ax.lines[3].get_data()
    np.testing.assert_array_equal(x, rec.sweep(2, "time"))
    np.testing.assert_array_equal(y, rec.sweep(2, "voltage"))
    assert ax.get_xlabel() == "time"
    png = tmp_path / "sweeps.png"
    ax.figure.savefig(png)
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    plt.close(ax.figure)

    # Every sweep and every column but the x column by default; rows along x on request.
    ax = rlload.plot(rec)
    assert len(ax.lines) == 2 * 2
    ax = rlload.plot(rec, sweep=1, x="row")
    assert len(ax.lines) == 3 and list(ax.lines[0].get_data()[0]) == list(range(5))
    plt.close("all")


def test_plot_without_matplotlib_says_how_to_get_it(recordings, monkeypatch):
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    monkeypatch.setitem(sys.modules, "matplotlib.pyplot", None)
    with pytest.raises(ImportError, match="python3-matplotlib"):
        rlload.plot(rlload.open(recordings["sample"]))
