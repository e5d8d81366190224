"""test_gen.py -- rlload-gen as its users meet it: the recordings its options describe (shape,
types, factors, blocks, sweeps, item values, the time column), read back by the module; the
same bytes for the same options, its short options and their long names alike; the damaged
variants refused by the command line with the reader's messages; and its refusals of a wrong
command line, an existing file and a failed write, which leave no file behind."""

import os
import resource
import signal
import subprocess

import numpy as np
import pytest

import rlload
from conftest import RLGEN, cli


def gen(path, *args, check=True, **kw):
    """Runs rlload-gen with args and OUT path; returns the finished process."""
    p = subprocess.run([RLGEN, *map(str, args), str(path)], capture_output=True, text=True, **kw)
    if check:
        assert p.returncode == 0, p.stderr
    return p


def model(ncol=8, nrow=1000000, nsd=3, every=1000, sweep_every=10, types="5"):
    """What a recording of these options holds, worked out from its description: the rows one
    block takes, the blocks (the last one maybe cut short by the end), sweeps and data rows, and
    which columns are two-byte."""
    if types in ("2", "mixed"):
        two = [False] + [types == "2" or c % 2 == 1 for c in range(1, ncol)]
    elif types == "5":
        two = [False] * ncol
    else:
        two = [t == "2" for t in types]
    sdrow = 0 if nsd < 0 or ncol < 2 else 1 if nsd == 0 else -(-nsd // (ncol - 1))
    blocks = -(-nrow // every) if every > 0 and nsd >= 0 else 0
    starts = [b * every for b in range(blocks)]
    block_rows = sum(min(sdrow, nrow - s) for s in starts)
    return dict(sdrow=sdrow, blocks=blocks, sweeps=-(-blocks // sweep_every), data_rows=nrow - block_rows, two=two)


def time(t, args):
    """The time t of column 1 as read: stored as a binary32, converted by -f's factors."""
    if "-f" not in args:
        return np.float32(t)
    f2, o2 = map(float, args[args.index("-f") + 1].split(","))
    return np.float32(float(np.float32(t)) * f2 + o2)


SHAPES = {
    # name: (command line, the options of model())
    "defaults, fewer rows": (["-r", 5000], {"nrow": 5000}),
    "the README's": (["--columns", 4, "--rows", 20000, "--items", 3, "--block-every", 500, "--sweep-every", 4],
                     {"ncol": 4, "nrow": 20000, "every": 500, "sweep_every": 4}),
    "two-byte, blocks of three rows": (["-c", 5, "-t", 2, "-r", 3001, "-k", 300, "-s", 2, "-n", 9],
                                       {"ncol": 5, "nrow": 3001, "every": 300, "sweep_every": 2, "nsd": 9, "types": "2"}),
    "mixed with factors": (["-c", 6, "-t", "mixed", "-f", "0.5,1", "-r", 2000, "-k", 250, "-s", 3],
                           {"ncol": 6, "nrow": 2000, "every": 250, "sweep_every": 3, "types": "mixed"}),
    "one type per column": (["-c", 4, "-t", "5225", "-r", 1000, "-k", 100, "-n", 5, "-s", 1],
                            {"ncol": 4, "nrow": 1000, "every": 100, "nsd": 5, "sweep_every": 1, "types": "5225"}),
    "a last block cut short": (["-c", 3, "-r", 1001, "-k", 500, "-n", 6], {"ncol": 3, "nrow": 1001, "every": 500, "nsd": 6}),
    "no items: a block is its marker row": (["-c", 2, "-r", 400, "-k", 40, "-n", 0, "-s", 5],
                                            {"ncol": 2, "nrow": 400, "every": 40, "nsd": 0, "sweep_every": 5}),
    "no status data": (["-c", 3, "-r", 700, "-n", -1], {"ncol": 3, "nrow": 700, "nsd": -1}),
    "items but no blocks": (["-c", 3, "-r", 700, "-k", 0], {"ncol": 3, "nrow": 700, "every": 0}),
    "one column": (["-c", 1, "-r", 50, "-n", -1, "-H", 0], {"ncol": 1, "nrow": 50, "nsd": -1}),
    "no rows": (["-c", 3, "-r", 0, "-H", 255], {"ncol": 3, "nrow": 0}),
}


@pytest.mark.parametrize("args,opts", SHAPES.values(), ids=SHAPES.keys())
def test_the_recording_is_what_the_options_describe(tmp_path, args, opts):
    path = tmp_path / "g.rl"
    gen(path, *args)
    m = model(**opts)
    rec = rlload.open(path)
    h = rec.header
    ncol, nsd = opts.get("ncol", 8), opts.get("nsd", 3)
    assert len(h.columns) == ncol and h.nrow == opts["nrow"] and h.nsd == nsd
    assert h.format == 4 and len(h.items) == max(nsd, 0)
    assert len(h.lines) == (args[args.index("-H") + 1] if "-H" in args else 4)
    assert [c.type for c in h.columns] == [0x22 if t else 0x95 for t in m["two"]]
    if "-f" in args:
        assert all((c.f2, c.o2) == (0.5, 1.0) for c in h.columns)
    else:
        assert all((c.f2, c.o2) == ((np.float32(1 / 3276.8), 0) if t else (1, 0)) for c, t in zip(h.columns, m["two"]))

    st = rec.status
    assert len(st) == m["blocks"] and rec.nsweeps == m["sweeps"] and rec.nrow == m["data_rows"]
    if m["blocks"]:
        every, sweep_every = opts.get("every", 1000), opts.get("sweep_every", 10)
        b = np.arange(m["blocks"])
        starts = b % sweep_every == 0
        assert (st["marker"] == np.where(starts, np.float32(1.00102e20), np.float32(1.00102e21))).all()
        assert (st["xcol"] == 2).all()
        # A block's row counts the data rows before it.
        assert (st["row"] == b * (every - m["sdrow"])).all()
        # Item n of block b: 20 + n + b/1000 (rounded in a two-byte column), 0 where a block cut
        # short by the end of the file has no row for it.
        rows_of = np.minimum(m["sdrow"], opts["nrow"] - b * every)
        for n in range(nsd):
            want = 20 + n + b / 1000
            if m["two"][n % (ncol - 1) + 1]:
                want = np.round(want)
            want = np.where(n // (ncol - 1) < rows_of, want, 0).astype(np.float32)
            assert (st[st.dtype.names[3 + n]] == want).all(), n
        # The time counts the rows from the sweep's marker row, whose block rows are not data (a
        # sweep begun by a block at the very end has none).
        sweeps = [rec.data(1, sweep=k) for k in range(1, rec.nsweeps + 1)]
        assert [t[0] for t in sweeps if len(t)] == [time(m["sdrow"] * 1e-4, args)] * sum(len(t) > 0 for t in sweeps)
    elif rec.nrow:
        assert rec.data(1)[:3].tolist() == [time(v, args) for v in (0, 1e-4, 2e-4)]
    if rec.nrow and ncol > 1:
        data = rec.data()
        assert np.isfinite(data).all() and (data[:, 1:].std(axis=0) > 0).all()


def test_the_same_options_give_the_same_bytes_whatever_their_form(tmp_path):
    short = ["-c", 5, "-r", 3000, "-t", "mixed", "-f", "2,0.5", "-H", 2, "-n", 7, "-k", 250, "-s", 3, "-x", 42]
    out = "OUT"
    forms = {
        "short": short + [out],
        "long": ["--columns", 5, "--rows", 3000, "--type", "mixed", "--factors", "2,0.5", "--header-lines", 2,
                 "--items", 7, "--block-every", 250, "--sweep-every", 3, "--seed", 42, out],
        "joined": ["-c5", "-r3000", "-tmixed", "-f2,0.5", "-H2", "-n7", "-k250", "-s3", "-x42", out],
        "long=": ["--columns=5", "--rows=3000", "--type=mixed", "--factors=2,0.5", "--header-lines=2", "--items=7",
                  "--block-every=250", "--sweep-every=3", "--seed=42", out],
        "OUT first": [out] + short,
        "after --": short + ["--", out],
        "again": short + [out],
    }
    made = {}
    for name, args in forms.items():
        path = tmp_path / f"{len(made)}.rl"
        subprocess.run([RLGEN, *[str(path) if a is out else str(a) for a in args]], check=True)
        made[name] = path.read_bytes()
    assert len(set(made.values())) == 1, [n for n in made if made[n] != made["short"]]

    # Another seed: other noise in the signals, the same time, blocks and layout.
    gen(tmp_path / "seed.rl", *short[:-1], 43)
    a, b = rlload.open(tmp_path / "0.rl"), rlload.open(tmp_path / "seed.rl")
    assert (a.status == b.status).all() and (a.data(1) == b.data(1)).all()
    assert (a.data([2, 3, 4, 5]) != b.data([2, 3, 4, 5])).any()
    assert a.header.data_offset == b.header.data_offset and a.header.nrow == b.header.nrow


@pytest.mark.parametrize("damage,message", [
    (["--cut-short", 1], "Unexpected end of file {}"),              # the last value short of a byte
    (["--cut-short", 2000 * 5 + 1], "Unexpected end of file {}"),   # the whole last column and more
    (["--bad-type", 1], "Unknown column type 0!"),
    (["--bad-type", 3], "Unknown column type 0!"),
])
def test_a_damaged_variant_is_refused(tmp_path, damage, message):
    whole, bad = tmp_path / "whole.rl", tmp_path / "bad.rl"
    gen(whole, "-c", 3, "-r", 2000)
    gen(bad, "-c", 3, "-r", 2000, *damage)
    assert cli("whole.rl", "-textfile", "whole.txt", cwd=tmp_path) == (0, "")
    status, err = cli("bad.rl", "-textfile", "bad.txt", cwd=tmp_path)
    assert status == 1 and message.format("bad.rl") in err
    assert not (tmp_path / "bad.txt").exists()
    with pytest.raises(rlload.Error, match=message.format(".*bad.rl")):
        rlload.open(bad)
    w, b = whole.read_bytes(), bad.read_bytes()
    if damage[0] == "--cut-short":
        assert b == w[:len(w) - damage[1]]
    else:
        # Only the column's type byte differs: the byte after its name's line feed.
        (at,) = [i for i in range(len(w)) if w[i] != b[i]]
        assert len(b) == len(w) and b[at] == 0 and w[at] == 0x95
        name = b"time" if damage[1] == 1 else b"signal %d" % (damage[1] - 1)
        assert w[at - len(name) - 1:at] == name + b"\n"


@pytest.mark.parametrize("args,status,message", [
    (["-c", 24], 2, "-c must be 1 to 23, not 24"),
    (["--columns", "x"], 2, "--columns: 'x' is not a whole number"),
    (["-r", "12x"], 2, "-r: '12x' is not a whole number"),
    (["--rows", -1], 2, "--rows must be 0 to 2147483647, not -1"),
    (["--rows", 2147483648], 2, "--rows must be 0 to 2147483647"),
    (["-n", 61], 2, "-n must be -1 to 60, not 61"),
    (["-s", 0], 2, "-s must be 1 to 2147483647, not 0"),
    (["-H", 256], 2, "-H must be 0 to 255, not 256"),
    (["-x", -1], 2, "-x: '-1' is not a whole number"),
    (["-f", "1,abc"], 2, "-f: 'abc' is not a finite number"),
    (["--factors", "inf"], 2, "--factors: 'inf' is not a finite number"),
    (["-r", " 5"], 2, "-r: ' 5' is not a whole number"),
    (["-t", "52"], 2, "--type takes 5, 2, mixed or one 5 or 2 per column (8 here), not '52'"),
    (["-c", 3, "-t", "255"], 2, "column 1 holds the markers"),
    (["-c", 1], 2, "needs 2 columns or more"),
    (["-c", 2, "-n", 10, "-k", 5], 2, "a block of 10 items takes 10 rows in 2 columns: more than --block-every 5"),
    (["-c", 3, "--bad-type", 4], 2, "--bad-type 4: there are only 3 columns"),
    (["-r", 10, "--cut-short", 10 ** 6], 2, "--cut-short 1000000: the recording has only"),
    (["-q"], 2, "unknown option -q"),
    (["--colums", 3], 2, "unknown option --colums"),
    (["--force=yes"], 2, "--force takes no value"),
    (["-c"], 2, "-c needs a value"),
    (["other.rl"], 2, "one OUT only"),
])
def test_a_wrong_command_line_writes_nothing(tmp_path, args, status, message):
    p = gen(tmp_path / "out.rl", *args, check=False) if args != ["-c"] else \
        subprocess.run([RLGEN, str(tmp_path / "out.rl"), "-c"], capture_output=True, text=True)
    assert p.returncode == status and message in p.stderr and p.stdout == ""
    assert "Try 'rlload-gen --help'" in p.stderr
    assert os.listdir(tmp_path) == []


def test_an_existing_file_is_replaced_only_with_force(tmp_path):
    out = tmp_path / "run.rl"
    out.write_bytes(b"precious")
    p = gen(out, "-r", 10, check=False)
    assert (p.returncode, p.stderr) == (1, f"rlload-gen: {out} exists; --force replaces it\n")
    assert out.read_bytes() == b"precious"
    gen(out, "-r", 10, "--force")
    assert rlload.open(out).header.nrow == 10


def test_a_failed_write_leaves_no_file(tmp_path):
    def small_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

    out = tmp_path / "big.rl"
    p = gen(out, "-r", 100000, check=False, preexec_fn=small_files)
    assert p.returncode == 1 and p.stderr == f"rlload-gen: {out}: File too large\n"
    assert not out.exists()


def test_verbose_help_and_version(tmp_path):
    p = gen(tmp_path / "v.rl", "-c", 4, "-r", 40, "-n", 2, "-k", 10, "-s", 2, "--verbose")
    size = (tmp_path / "v.rl").stat().st_size
    assert p.stdout == "" and p.stderr == \
        f"rlload-gen: {tmp_path / 'v.rl'}: 4 columns, 40 rows, 4 blocks of 1 rows, 2 sweeps, " \
        f"data at {rlload.open(tmp_path / 'v.rl').header.data_offset}, {size} bytes\n"
    p = subprocess.run([RLGEN, "--help"], capture_output=True, text=True, cwd=tmp_path)
    assert p.returncode == 0 and p.stdout.startswith("Usage: rlload-gen [OPTION...] OUT\n") and p.stderr == ""
    p = subprocess.run([RLGEN, "--version"], capture_output=True, text=True, cwd=tmp_path)
    assert (p.returncode, p.stdout) == (0, f"rlload-gen {rlload.__version__}\n")
    # More sweeps than a reader takes: written, with a warning.
    p = gen(tmp_path / "many.rl", "-c", 2, "-r", 1000, "-k", 1, "-s", 1, "-n", 0)
    assert p.stderr == "rlload-gen: warning: 1000 sweeps, more than a reader accepts (999)\n"
