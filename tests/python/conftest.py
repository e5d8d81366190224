"""conftest.py -- what the Python tests share: the build folder (RLLOAD_BUILD, by default the
tree's build/) with the rlload driver and the generator rlload-gen, runs of the command line,
and the recordings: the bench's synthetic files (rlload-gen, small) and the tests' own fixtures
(rlfixture)."""

import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.path.abspath(os.environ.get("RLLOAD_BUILD", os.path.join(ROOT, "build")))
sys.path.insert(0, HERE)
if os.path.join(BUILD, "python") not in sys.path:
    sys.path.insert(0, os.path.join(BUILD, "python"))

import rlfixture as fx  # noqa: E402

DRIVER = os.path.join(BUILD, "rlload")
RLGEN = os.path.join(BUILD, "rlload-gen")


def cli(*args, cwd=None):
    """Runs the rlload command line with -debug 0, its log shown as it goes (only errors go to
    standard error, as the plug-in writes them); returns its exit status and standard error."""
    p = subprocess.run([DRIVER, "--verbose", *map(str, args), "-debug", "0"], cwd=cwd, capture_output=True)
    return p.returncode, p.stderr.decode("latin-1")


def rlgen(path, *args):
    """Writes the rlload-gen recording of args at path (replacing a file there); returns path."""
    subprocess.run([RLGEN, "--force", *map(str, args), str(path)], check=True, capture_output=True)
    return str(path)


# The bench's workloads in small: W1 (five-byte columns), W2 (two-byte columns 2 to 8 with
# their factors), mixed types, and W3's shape; no status data at all.
BENCH = {
    "w1": ["-c", 8, "-r", 24000, "-k", 1000, "-s", 10],
    "w2": ["-c", 8, "-r", 24000, "-k", 1000, "-s", 10, "-t", 2],
    "mixed": ["-c", 5, "-r", 20000, "-k", 300, "-s", 4, "-t", "mixed", "-n", 7],
    "w3": ["-c", 2, "-r", 20000, "-k", 100, "-s", 50],
    "nosd": ["-c", 4, "-r", 5000, "-n", -1, "-k", 0],
}


def fixtures():
    """The tests' own recordings, each showing a rule of the reader or the store."""
    out = {}
    t, v, a = fx.Col("time"), fx.Col("volt", f2=2, o2=1), fx.Col("amp", type=0x22, f2=0.5)
    items = [fx.Itm(1, name="temp", f2=2, o2=1), fx.Itm(2, name="press"), fx.Itm(3, name="flow")]
    rows = [[1, 2, 3], [2, 3, 4]]
    rows += fx.block(3, 1.00321e20, [10, 20, 30])            # a sweep start of two rows
    rows += [[3, 4, 5], [4, 5, 6]]
    rows += fx.block(3, 1e20, [1, 2, 3])                     # exactly 1e20: not decodable
    rows += [[5, 6, 7]]
    rows += fx.block(3, 2.5e15, [7, 8, 9])                   # counted, not stored: stays data
    rows += [[6, 7, 8]]
    rows += fx.block(3, 1.00321e21, [4, 5, 6])               # a block that starts no sweep
    rows += [[7, 8, 9], [8, 9, 10]]
    rows += fx.block(3, 1.00102e20, [11, 12, 13])            # a second sweep
    rows += [[9, 10, 11]] + fx.block(3, 1.00102e20, [1, 2, 3])[:1]  # a block cut short at the end
    out["blocks"] = fx.RLFile([t, v, a], rows, items, header=["first line", "second line"], title="run 7")

    # Factors within the identity tolerance: the plain conversion leaves such a column as read,
    # the status-data conversion converts it.
    near = [fx.Col("x"), fx.Col("y", f2=1.000001), fx.Col("z", o2=5e-6)]
    rows = [[0.1 * i, 3.3 + i, -7.77 * i] for i in range(6)] + fx.block(3, 1.00202e20, [1.5, 2.5]) + \
        [[0.7, 1.1, 2.2], [0.8, 1.2, 2.3]]
    out["near_identity"] = fx.RLFile(near, rows, [fx.Itm(name="a"), fx.Itm(name="b")])

    # Seven items in four columns: a block of three rows, its last row partly empty.
    wide = [fx.Col("t"), fx.Col("p", f2=0.1), fx.Col("q", type=0x22), fx.Col("r", o2=-2)]
    its = [fx.Itm(k, name=f"i{k}", f2=1 + k / 8) for k in range(7)]
    rows = fx.block(4, 1.00102e20, [1, 2, 3, 4, 5, 6, 7]) + [[0.5 * i, i, 2 * i, 3 * i] for i in range(5)]
    rows += fx.block(4, 1.00102e20, [7, 6, 5, 4, 3, 2, 1]) + [[9, 9, 9, 9]]
    out["seven_items"] = fx.RLFile(wide, rows, its)

    # Format 2: no item table, three default items; format 3: items without names.
    rows = fx.block(2, 1.00102e20, [1, 2, 3]) + [[0.25 * i, i] for i in range(4)]
    out["format2"] = fx.RLFile([fx.Col("t"), fx.Col("v", f2=3)], rows, version=2)
    out["format3"] = fx.RLFile([fx.Col("t"), fx.Col("v", f2=3)], rows, [fx.Itm(), fx.Itm(), fx.Itm()], version=3)
    # No items: a block is its marker row alone.
    rows = [[1, 1]] + fx.block(2, 1.00102e20, []) + [[2, 2], [3, 3]] + fx.block(2, 1.00102e20, []) + [[4, 4]]
    out["nsd0"] = fx.RLFile([fx.Col("t"), fx.Col("v")], rows, [])
    return out


@pytest.fixture(scope="session")
def recordings(tmp_path_factory):
    """Every recording, written once: name -> path."""
    d = tmp_path_factory.mktemp("recordings")
    paths = {name: rlgen(d / f"{name}.rl", *args) for name, args in BENCH.items()}
    for name, f in fixtures().items():
        paths[name] = f.write(d / f"{name}.rl")
    paths["sample"] = os.path.join(ROOT, "demo", "sample.rl")
    return paths
