"""test_hdf5.py -- Recording.to_hdf5 and convert_many(kind="hdf5"): every dataset and attribute
read back with h5py equals data(), status, the sweep table and the header; h5dump -H lists the
layout the README documents; the file is made like every other output (an existing one refused
without over, a link followed, nothing half written left by a failure, Ctrl-C or a kill)."""

import os
import re
import shutil
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import rlload
from conftest import BUILD, ROOT, fixtures, rlgen

h5py = pytest.importorskip("h5py")


def check_file(path, rec, cols=None, compression=None):
    nums = rlload.list_numbers(cols) if isinstance(cols, str) else rec._col_numbers(cols)[0]
    h = rec.header
    with h5py.File(path, "r") as f:
        for key in ("format", "title", "label", "nsd"):
            assert f.attrs[key] == getattr(h, key), key
        for key in ("param1", "param2"):
            assert np.float32(f.attrs[key]) == np.float32(getattr(h, key))
        assert f.attrs["rlload_layout"] == 1 and f.attrs["source"] == rec.path
        assert (f.attrs["file_rows"], f.attrs["nrow"]) == (h.nrow, rec.nrow)
        assert list(f.attrs["lines"]) == list(h.lines)
        names = list(f.attrs["columns"])
        assert list(f["data"]) == names and len(names) == len(nums)
        for name, c in zip(names, nums):
            ds = f["data"][name]
            assert ds.dtype == np.float32 and ds.shape == (rec.nrow,)
            np.testing.assert_array_equal(ds[:].view(np.uint32), rec.data(c).view(np.uint32))
            desc = h.columns[rec.file_columns[c - 1] - 1]
            assert ds.attrs["name"] == desc.name and ds.attrs["file_column"] == rec.file_columns[c - 1]
            for key in ("type", "f1", "o1", "f2", "o2", "extra1", "extra2"):
                assert np.float32(ds.attrs[key]) == np.float32(getattr(desc, key)), key
            if rec.nrow:
                assert ds.compression == ("gzip" if compression else None)
        st = f["status"][:]
        assert st.dtype.names == rec.status.dtype.names
        for field in st.dtype.names:
            np.testing.assert_array_equal(st[field], rec.status[field])
        items = h.items if h.nsd > 0 else ()
        assert list(f["status"].attrs["item_names"]) == [i.name for i in items]
        assert list(f["status"].attrs["item_codes"]) == [i.code for i in items]
        assert list(f["status"].attrs["item_f2"]) == [np.float32(i.f2) for i in items]
        sw = f["sweeps"][:]
        assert sw.dtype.names == ("sweep", "first_row", "nrows") + rec.status.dtype.names[3:]
        assert list(sw["sweep"]) == list(range(1, rec.nsweeps + 1))
        assert list(sw["first_row"]) == list(rec.sweeps)
        assert list(sw["nrows"]) == list(np.diff(np.append(rec.sweeps, rec.nrow)))
        for k, first in enumerate(rec.sweeps):
            b = max(i for i in range(len(rec.status)) if rec.status["row"][i] <= first)  # the block in force
            assert list(sw[k])[3:] == list(rec.status[b])[3:]


# (recording, rlload.open's cols, to_hdf5's cols, compression)
CASES = [
    ("sample", None, None, None),
    ("sample", None, ["voltage", 1], 9),
    ("blocks", None, None, "gzip"),
    ("blocks", [2, 3], None, None),
    ("seven_items", None, None, None),
    ("format2", None, None, None),
    ("nsd0", None, None, None),
    ("nosd", None, None, None),
    ("w2", None, [2, 8], None),
    ("mixed", None, None, 1),
    ("w1", [1, 2, 4, 6, 7], "2,[4:5]", None),  # a list text, as the other writers take one
]


@pytest.mark.parametrize("name,open_cols,cols,compression", CASES)
def test_round_trip(recordings, tmp_path, name, open_cols, cols, compression):
    rec = rlload.open(recordings[name], cols=open_cols)
    out = str(tmp_path / "out.h5")
    assert rec.to_hdf5(out, cols=cols, compression=compression) == out
    check_file(out, rec, cols, compression)
    assert os.listdir(tmp_path) == ["out.h5"]


def test_chunks_follow_the_sweeps(tmp_path):
    # Sweeps of 9 980 data rows: a chunk each; a million rows without sweeps: chunks of 2**20; ten
    # rows: one chunk of ten.
    for args, chunk in [(["-r", 100000, "-k", 1000, "-s", 10], 9980), (["-r", 1200000, "-k", 0], 1 << 20),
                        (["-r", 10, "-k", 0], 10)]:
        rec = rlload.open(rlgen(tmp_path / "c.rl", "-c", 3, *args))
        rec.to_hdf5(tmp_path / "c.h5", over=True)
        with h5py.File(tmp_path / "c.h5") as f:
            assert f["data/time"].chunks == (chunk,)
        check_file(tmp_path / "c.h5", rec)


def test_names_that_cannot_be_datasets(tmp_path):
    import rlfixture as fx
    cols = [fx.Col("a/b"), fx.Col("."), fx.Col(""), fx.Col("a/b"), fx.Col("x")]
    f = fx.RLFile(cols, [[1, 2, 3, 4, 5], [6, 7, 8, 9, 10]], header=["é, one line"])
    rec = rlload.open(f.write(tmp_path / "names.rl"))
    rec.to_hdf5(tmp_path / "names.h5")
    with h5py.File(tmp_path / "names.h5") as h:
        assert list(h.attrs["columns"]) == ["col1", "col2", "col3", "col4", "x"]
        assert [h["data"][n].attrs["name"] for n in h.attrs["columns"]] == ["a/b", ".", "", "a/b", "x"]
        assert list(h.attrs["lines"]) == ["é, one line"]
    check_file(tmp_path / "names.h5", rec)


def documented_layout():
    """The README's table of the HDF5 layout: path -> (fields, attributes) named in it."""
    text = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
    section = text[text.index("<!-- hdf5-layout -->"):]
    section = section[:section.index("\n\n")]
    layout = {}
    for line in section.splitlines()[3:]:
        path, what, attrs = [c.strip() for c in line.strip("|").split("|")]
        # A compound dataset's fields are named after the colon of what it is.
        layout[path.strip("`")] = (re.findall(r"`([^`]+)`", what.rpartition(":")[2]), re.findall(r"`([^`]+)`", attrs))
    return layout


def h5dump_layout(path):
    """What h5dump -H shows: path -> (compound fields, attributes)."""
    out = subprocess.run(["h5dump", "-H", str(path)], check=True, capture_output=True, text=True).stdout
    layout, stack = {}, []
    for line in out.splitlines():
        depth = (len(line) - len(line.lstrip())) // 3
        m = re.match(r'\s*(GROUP|DATASET|ATTRIBUTE) "([^"]*)"', line)
        if m:
            kind, name = m.groups()
            del stack[depth:]
            if kind == "ATTRIBUTE":
                layout[stack[-1]][1].append(name)
                continue
            parent = stack[-1] if stack else ""
            full = "/" if name == "/" else parent.rstrip("/") + "/" + name
            stack.append(full)
            layout[full] = ([], [])
        m = re.match(r'\s*H5T_\w+ "([^"]*)";', line)
        if m and stack and not line.strip().startswith("H5T_STRING"):
            layout[stack[-1]][0].append(m.group(1))
    return layout


def test_h5dump_lists_the_documented_layout(recordings, tmp_path):
    if shutil.which("h5dump") is None:
        pytest.skip("h5dump (hdf5-tools) is not installed")
    rec = rlload.open(recordings["sample"])
    rec.to_hdf5(tmp_path / "sample.h5")
    shown = h5dump_layout(tmp_path / "sample.h5")
    documented = documented_layout()
    items = [i.name for i in rec.header.items]
    for path, (fields, attrs) in documented.items():
        if path.endswith("/NAME"):
            hits = [p for p in shown if p.startswith(path[:-4]) and p != path[:-5]]
            assert len(hits) == len(rec.columns), path
        else:
            hits = [path]
        for p in hits:
            assert sorted(shown[p][1]) == sorted(attrs), p
            if shown[p][0]:  # a compound dataset: its fields, then one per item
                assert shown[p][0] == fields + items, p
    assert sorted(shown) == sorted({"/", "/data"} | {p for p in shown if p.startswith("/data/")} |
                                   {p for p in documented if not p.endswith("NAME")})


@pytest.mark.skipif(os.geteuid() != 0, reason="another user's link needs root to make")
def test_another_users_link_in_a_sticky_folder_is_not_followed(recordings, tmp_path):
    rec = rlload.open(recordings["sample"])
    shared = tmp_path / "shared"
    shared.mkdir()
    os.chmod(shared, 0o1777)
    victim = tmp_path / "victim.h5"
    victim.write_text("keep me")
    for owner, followed in [(12345, False), (os.geteuid(), True)]:
        link = shared / f"link{owner}.h5"
        os.symlink(victim, link)
        os.lchown(link, owner, owner)
        if followed:
            rec.to_hdf5(link, over=True)
            check_file(victim, rec)
        else:
            with pytest.raises(rlload.PermissionDeniedError, match=r"^Could not open file .* for output\.$"):
                rec.to_hdf5(link, over=True)
            assert victim.read_text() == "keep me"
    assert sorted(os.listdir(tmp_path)) == ["shared", "victim.h5"]  # the links stay, nothing else is left
    assert all(os.path.islink(shared / n) for n in os.listdir(shared))


def test_an_existing_file_is_refused_without_over(recordings, tmp_path):
    rec = rlload.open(recordings["sample"])
    target = tmp_path / "out.h5"
    target.write_text("keep me")
    os.chmod(target, 0o640)
    with pytest.raises(rlload.ExistsError) as e:
        rec.to_hdf5(target)
    assert isinstance(e.value, FileExistsError)
    # The RL writer's refusal, word for word.
    with pytest.raises(rlload.Error) as rl:
        open(tmp_path / "x,510", "w").close()
        rec.to_rl(tmp_path / "x")
    assert str(e.value) == str(rl.value).replace(str(tmp_path / "x,510"), str(target))
    assert target.read_text() == "keep me"
    rec.to_hdf5(target, over=True)
    assert os.stat(target).st_mode & 0o777 == 0o640  # a replaced file keeps its mode
    check_file(target, rec)
    assert sorted(os.listdir(tmp_path)) == ["out.h5", "x,510"]


def test_what_cannot_be_written(recordings, tmp_path):
    rec = rlload.open(recordings["sample"])
    # Through a link: the file it names is replaced, the link stays.
    (tmp_path / "real.h5").write_text("old")
    os.symlink("real.h5", tmp_path / "link.h5")
    rec.to_hdf5(tmp_path / "link.h5", over=True)
    assert os.path.islink(tmp_path / "link.h5")
    check_file(tmp_path / "real.h5", rec)
    # A link to a folder on the way: the file goes into the folder it names.
    (tmp_path / "real").mkdir()
    os.symlink("real", tmp_path / "dir")
    rec.to_hdf5(tmp_path / "dir" / "in.h5")
    check_file(tmp_path / "real" / "in.h5", rec)
    shutil.rmtree(tmp_path / "real")
    os.unlink(tmp_path / "dir")
    # A name of 255 bytes: its temporary file's name is cut to fit, as the engine's are.
    long = tmp_path / ("n" * 252 + ".h5")
    rec.to_hdf5(long)
    check_file(long, rec)
    os.unlink(long)
    # No such folder, a folder, a pipe: refused, nothing left behind.
    os.mkfifo(tmp_path / "fifo")
    for target, kind in [(tmp_path / "none" / "x.h5", FileNotFoundError), (tmp_path, rlload.Error),
                         (tmp_path / "fifo", rlload.Error), ("/dev/stdout", rlload.Error)]:
        with pytest.raises(rlload.Error, match=r"^Could not open file .* for output\.$") as e:
            rec.to_hdf5(target, over=True)
        assert isinstance(e.value, kind)
    with pytest.raises(ValueError, match="compression"):
        rec.to_hdf5(tmp_path / "z.h5", compression="lzf")
    for cols in ([1, 4], [0], "3,4"):
        with pytest.raises(rlload.Error, match=r"^No such column [04], number of columns=3\.$"):
            rec.to_hdf5(tmp_path / "c.h5", cols=cols)
    assert sorted(os.listdir(tmp_path)) == ["fifo", "link.h5", "real.h5"]


WRITER = r"""
import sys
sys.path.insert(0, sys.argv[1])
import rlload
rlload.open(sys.argv[2]).to_hdf5(sys.argv[3], compression=9, over=True)
"""


@pytest.mark.parametrize("how", [signal.SIGKILL, signal.SIGINT])
def test_an_interrupted_write_leaves_the_old_file(tmp_path, how):
    big = rlgen(tmp_path / "big.rl", "-c", 8, "-r", 3000000, "-k", 1000, "-s", 10)
    out = tmp_path / "out"
    out.mkdir()
    target = out / "big.h5"
    target.write_text("keep me")
    p = subprocess.Popen([sys.executable, "-c", WRITER, os.path.join(BUILD, "python"), big, str(target)],
                         stderr=subprocess.PIPE)
    deadline = time.monotonic() + 60
    while not [n for n in os.listdir(out) if ".rlload-tmp." in n and os.path.getsize(out / n) > 1 << 20]:
        assert p.poll() is None and time.monotonic() < deadline, "the write ended before it could be stopped"
        time.sleep(0.005)
    p.send_signal(how)
    err = p.communicate()[1].decode()
    assert p.returncode != 0
    assert target.read_text() == "keep me"
    left = sorted(os.listdir(out))
    if how == signal.SIGINT:  # Ctrl-C: a KeyboardInterrupt, and the temporary file removed
        assert "KeyboardInterrupt" in err and left == ["big.h5"]
    else:  # nothing runs after a kill: the temporary file stays, hidden, and the target is whole
        assert len(left) == 2 and "big.h5" in left and left[0].startswith(".big.h5.rlload-tmp.")
        # The next writer of that target finds it abandoned (its lock free) and removes it.
        rec = rlload.open(rlgen(tmp_path / "small.rl", "-c", 2, "-r", 100))
        rec.to_hdf5(target, over=True)
        assert os.listdir(out) == ["big.h5"]
        check_file(target, rec)


def test_only_abandoned_temporaries_are_removed(recordings, tmp_path):
    fcntl = pytest.importorskip("fcntl")
    # A writer's file (locked), a killed one's (not), another target's, a name that only looks
    # like one: the next writer of x.h5 removes the killed one's alone.
    names = [".x.h5.rlload-tmp.0123456789ab", ".x.h5.rlload-tmp.ba9876543210", ".y.h5.rlload-tmp.0123456789ab",
             ".x.h5.rlload-tmp.0123456789aX"]
    for n in names:
        (tmp_path / n).write_text("")
    held = os.open(tmp_path / names[0], os.O_RDWR)
    fcntl.flock(held, fcntl.LOCK_EX)
    try:
        rlload.open(recordings["sample"]).to_hdf5(tmp_path / "x.h5")
    finally:
        os.close(held)
    assert sorted(os.listdir(tmp_path)) == sorted(set(names) - {names[1]} | {"x.h5"})


def test_convert_many(recordings, tmp_path):
    d = tmp_path / "runs"
    d.mkdir()
    for name in ("sample", "blocks", "w3"):
        shutil.copy(recordings[name], d / f"{name}.rl")
    (d / "damaged.rl").write_bytes(fixtures()["blocks"].bytes()[:-3])
    out = tmp_path / "out"
    results = rlload.convert_many(d, out, kind=["hdf5", "header"], jobs=2, compression=1, progress=False)
    assert [os.path.basename(r.path) for r in results.failed] == ["damaged.rl"]
    for r in results:
        if r.error is None:
            assert r.outputs[0] == str(out / (os.path.basename(r.path)[:-3] + ".h5"))
            check_file(r.outputs[0], rlload.open(r.path), compression=1)
    # Again: every output is there, and refused without over.
    again = rlload.convert_many(d, out, kind="hdf5", jobs=1, progress=False)
    assert [r.error.startswith("A file of the same name") for r in again] == [True, False, True, True]
