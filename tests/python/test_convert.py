"""test_convert.py -- convert_many over a folder with a damaged file in it, in a process pool and
on a dask.distributed LocalCluster: every good file's outputs are the command line's, the
damaged one is reported with its message, and it stops nothing; a batch interrupted by Ctrl-C
and resumed with skip_existing, and one whose workers are killed."""

import filecmp
import json
import os
import shutil
import signal
import subprocess
import sys
import time

import pytest

import rlload
from conftest import BUILD, cli, fixtures, rlgen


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


# -- a batch stopped from outside ------------------------------------------------------------

# The batch as a program of its own, so that the test can interrupt it or kill its workers:
# prints its results as JSON, or "interrupted" (status 3) on KeyboardInterrupt.
SCRIPT = """
import json, sys, rlload
kinds = sys.argv[3].split(",")
try:
    r = rlload.convert_many(sys.argv[1], sys.argv[2], kind=kinds, jobs=2, progress=False,
                            skip_existing=sys.argv[4] == "skip")
except KeyboardInterrupt:
    print("interrupted")
    sys.exit(3)
print(json.dumps([[x.path, list(x.outputs), x.error, x.skipped] for x in r]))
"""


@pytest.fixture
def big_folder(tmp_path):
    """Eight names of one recording large enough to take a while to convert, and what the
    command line makes of it."""
    d = tmp_path / "in"
    d.mkdir()
    one = rlgen(tmp_path / "one.rl", "-c", 8, "-r", 400000, "-k", 1000, "-s", 10)
    for i in range(8):
        os.link(one, d / f"r{i}.rl")
    ref = tmp_path / "ref"
    ref.mkdir()
    assert cli(one, "-textfile", ref / "one.txt", cwd=ref)[0] == 0
    assert cli(one, "-ofile", ref / "one", cwd=ref)[0] == 0
    return d, {"text": ref / "one.txt", "rl": ref / "one,510"}


def start(tmp_path, src, out, kinds, skip=False):
    script = tmp_path / "batch.py"
    script.write_text(SCRIPT)
    env = dict(os.environ, PYTHONPATH=os.path.join(BUILD, "python"), RLLOAD_THREADS="1")
    return subprocess.Popen([sys.executable, str(script), str(src), str(out), ",".join(kinds),
                             "skip" if skip else "all"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def temporaries(out):
    return sorted(n for n in os.listdir(out) if ".rlload-tmp." in n) if os.path.isdir(out) else []


def target_of(temporary):
    return temporary[1:temporary.index(".rlload-tmp.")]


def writer_of(parent, out, kind_mark, not_of=()):
    """A worker of the batch parent that has a temporary file of kind_mark (".txt.") open in
    out for a target not among not_of, and that file; None while there is none."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) != parent:
                    continue
            for fd in os.listdir(f"/proc/{pid}/fd"):
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
                name = os.path.basename(target)
                if os.path.dirname(target) == str(out) and ".rlload-tmp." in name and kind_mark in name \
                        and target_of(name) not in not_of:
                    return int(pid), name
        except (OSError, IndexError, ValueError):
            continue
    return None


def wait_for(what, limit=60.0):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        got = what()
        if got:
            return got
        time.sleep(0.002)
    raise AssertionError("never came")


def check_whole(out, ref):
    # Compared a piece at a time: this process holds none of these files whole.
    for name in os.listdir(out):
        if name.endswith(".txt"):
            assert filecmp.cmp(out / name, ref["text"], shallow=False), name
        elif name.endswith(",510"):
            assert filecmp.cmp(out / name, ref["rl"], shallow=False), name


def test_interrupted_then_resumed(big_folder, tmp_path):
    """Ctrl-C (SIGINT to the Python process) stops the batch at once: KeyboardInterrupt, the
    files not started never start, the running ones are ended with their temporary files
    removed, and every output there is whole; run again with skip_existing=True, only what is
    missing is converted."""
    src, ref = big_folder
    out = tmp_path / "out"
    p = start(tmp_path, src, out, ["text"])
    wait_for(lambda: any(n.endswith(".txt") for n in os.listdir(out)) if out.is_dir() else False)
    p.send_signal(signal.SIGINT)
    stdout, stderr = p.communicate(timeout=60)
    assert p.returncode == 3 and stdout == b"interrupted\n", stderr
    assert temporaries(out) == []
    done = sorted(n for n in os.listdir(out))
    assert 1 <= len(done) < 8, done
    check_whole(out, ref)

    results = rlload.convert_many(src, out, jobs=2, progress=False, skip_existing=True)
    assert [r.error for r in results] == [None] * 8
    assert sorted(os.path.basename(r.outputs[0]) for r in results if r.skipped) == done
    assert len(results.skipped) == len(done) and f"{len(done)} skipped" in str(results)
    assert sorted(os.listdir(out)) == [f"r{i}.txt" for i in range(8)]
    check_whole(out, ref)


def test_killed_workers_fail_at_most_their_file(big_folder, tmp_path):
    """A worker killed from outside (SIGKILL, as the OOM killer kills) while it writes a text
    output, after its RL output was written: the other workers go on, the file is converted
    again on a new worker, which replaces the RL output its killed try wrote rather than
    refusing it; a second kill of another worker fails nothing either. SIGTERM to a worker
    removes the temporary file it was writing."""
    src, ref = big_folder
    out = tmp_path / "out"
    p = start(tmp_path, src, out, ["rl", "text"])
    killed = []
    for sig in (signal.SIGKILL, signal.SIGKILL, signal.SIGTERM):
        pid, name = wait_for(lambda: writer_of(p.pid, out, ".txt.", [target_of(n) for _, n in killed]))
        os.kill(pid, sig)
        killed.append((sig, name))
    stdout, stderr = p.communicate(timeout=120)
    assert p.returncode == 0, stderr
    results = json.loads(stdout)
    assert [r[2] for r in results] == [None] * 8, results
    assert sorted(os.listdir(out)) == sorted([f"r{i}.txt" for i in range(8)] + [f"r{i},510" for i in range(8)]
                                             + temporaries(out))
    check_whole(out, ref)
    # Only what SIGKILL cut short can stay behind; a worker ended by SIGTERM leaves nothing.
    assert set(temporaries(out)) <= {n for sig, n in killed if sig == signal.SIGKILL}
