"""test_convert.py -- convert_many over a folder with a damaged file in it, in a process pool and
on a dask.distributed LocalCluster: every good file's outputs are the command line's, the
damaged one is reported with its message, and it stops nothing."""

import os
import shutil

import pytest

import rlload
from conftest import cli, fixtures


@pytest.fixture
def folder(tmp_path, recordings):
    d = tmp_path / "runs"
    d.mkdir()
    for name in ("sample", "blocks", "seven_items", "w3"):
        shutil.copy(recordings[name], d / f"{name}.rl")
    (d / "damaged.rl").write_bytes(fixtures()["blocks"].bytes()[:-3])
    shutil.copy(recordings["nosd"], d / "copy,510")  # named as RL files of the family are
    return d


def check(results, folder, out, kinds):
    assert [os.path.basename(r.path) for r in results] == sorted(os.listdir(folder))
    bad = results.failed
    assert [os.path.basename(r.path) for r in bad] == ["damaged.rl"]
    rc, err = cli(folder / "damaged.rl", cwd=out)
    assert bad[0].error == err[:-1] and bad[0].outputs == ()
    for r in results:
        if r.error is not None:
            continue
        assert len(r.outputs) == len(kinds)
        for kind, written in zip(kinds, r.outputs):
            opt = {"text": "-textfile", "rl": "-ofile", "sdlist": "-sdfile", "header": "-headerfile"}[kind]
            rc, err = cli(r.path, opt, out / "theirs", "-over", cwd=out)
            assert rc == 0, err
            theirs = str(out / "theirs") + (",510" if kind == "rl" else "")
            assert open(written, "rb").read() == open(theirs, "rb").read(), written
            os.remove(theirs)


def test_process_pool(folder, tmp_path):
    out = tmp_path / "out"
    results = rlload.convert_many(folder, out, jobs=2, progress=False)
    check(results, folder, out, ["text"])
    assert sorted(os.listdir(out)) == ["blocks.txt", "copy.txt", "sample.txt", "seven_items.txt", "w3.txt"]
    assert "1 failed" in str(results)


def test_dask_local_cluster(folder, tmp_path):
    distributed = pytest.importorskip("distributed")
    out = tmp_path / "out"
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        results = rlload.convert_many(sorted(folder.iterdir()), out, kind=["rl", "sdlist"], client=client,
                                      over=True, progress=False)
    check(results, folder, out, ["rl", "sdlist"])


def test_in_this_process_and_what_is_refused(folder, tmp_path, capfd):
    out = tmp_path / "out"
    results = rlload.convert_many(folder, out, kind="header", jobs=1, progress=True)
    check(results, folder, out, ["header"])
    assert "6/6 files, 1 failed" in capfd.readouterr().err
    # Two files of one name from two folders: the second would take the first's outputs.
    other = tmp_path / "other"
    other.mkdir()
    shutil.copy(folder / "sample.rl", other / "sample.rl")
    results = rlload.convert_many([folder / "sample.rl", other / "sample.rl"], out, jobs=1, progress=False)
    assert results[0].error is None and "would take the names" in results[1].error
    # An RL output that would replace its own input.
    shutil.copy(folder / "copy,510", out / "copy,510")
    r, = rlload.convert_many([out / "copy,510"], out, kind="rl", over=True, progress=False)
    assert "would replace its own input" in r.error
    with pytest.raises(TypeError, match="sditem"):
        rlload.convert_many(folder, out, kind="rl", sditem=1)
    with pytest.raises(ValueError, match="kind"):
        rlload.convert_many(folder, out, kind="csv")
