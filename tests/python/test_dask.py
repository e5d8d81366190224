"""test_dask.py -- Recording.to_dask and rlload.open_many: lazy arrays whose chunks the workers of
a dask.distributed LocalCluster read from the file themselves; a reduction equals NumPy's on
data(), and a recording larger than a worker's memory limit is reduced without passing it."""

import os
import pickle
import resource
import shutil

import numpy as np
import pytest

import rlload
from conftest import rlgen
from rlload import _dask

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")

LIMIT = 200 * 2**20  # each worker's memory limit


def peak_rss():
    # The high-water mark of this process's own memory: getrusage's ru_maxrss would carry
    # over the peak of the test process that started the worker (it is kept across exec), so
    # the check would measure the tests run before this one instead of the worker.
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


@pytest.fixture(scope="module")
def client():
    # Small enough for a machine of two cores: two workers of one thread each.
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  memory_limit=LIMIT) as cluster, distributed.Client(cluster) as c:
        yield c


@pytest.mark.parametrize("name", ["sample", "blocks", "w1", "mixed", "nosd"])
def test_a_reduction_on_the_cluster_is_numpys(client, recordings, name):
    rec = rlload.open(recordings[name])
    x = rec.to_dask()
    assert x.shape == (rec.nrow, len(rec.columns)) and x.dtype == np.float32
    np.testing.assert_allclose(client.compute(x.mean(axis=0, dtype="f8")).result(),
                               rec.data().mean(axis=0, dtype="f8"), rtol=1e-12)
    # Read by the workers, the values are data()'s, bit for bit; one column is one-dimensional.
    np.testing.assert_array_equal(client.compute(x).result().view(np.uint32), rec.data().view(np.uint32))
    v = client.compute(rec.to_dask("time" if "time" in rec.columns else 1, chunks=1000)).result()
    np.testing.assert_array_equal(v, rec.data(1))


@pytest.mark.filterwarnings("ignore:Running on a single-machine scheduler")
def test_chunks(recordings, monkeypatch):
    rec = rlload.open(recordings["blocks"])  # two leading rows, sweeps of 2, 6, 1 and 0 rows
    assert rec.to_dask().chunks == ((2, 2, 6, 1), (3,))
    assert rec.to_dask(cols=[3, 1], chunks=4).chunks == ((4, 4, 3), (2,))
    assert rec.to_dask(chunks=(5, 0, 6)).chunks[0] == (5, 0, 6)
    with pytest.raises(ValueError, match="add up"):
        rec.to_dask(chunks=(5, 5))
    with pytest.raises(ValueError, match="chunks"):
        rec.to_dask(chunks="column")
    with pytest.raises(rlload.Error, match=r"^No such column 0, number of columns=3\.$"):
        rec.to_dask(cols=[1, 0])
    np.testing.assert_array_equal(rec.to_dask([3, 1]).compute(scheduler="threads"), rec.data([3, 1]))
    # A long stretch is cut into pieces of at most 2**22 values (here made 4000: 2000 rows).
    big = rlload.open(recordings["nosd"], cols=[1, 2])
    assert big.to_dask().chunks[0] == (big.nrow,)
    monkeypatch.setattr(_dask, "MAX_CHUNK_VALUES", 4000)
    assert big.to_dask().chunks[0] == (1666, 1667, 1667)


def test_a_recording_larger_than_a_workers_memory(client, tmp_path):
    # 7 000 000 rows of 8 columns: 214 MiB of float32, more than either worker may hold.
    path = rlgen(tmp_path / "big.rl", "-c", 8, "-r", 7000000, "-t", 2, "-k", 2000, "-s", 10)
    rec = rlload.open(path)
    x = rec.to_dask()
    assert x.nbytes > LIMIT
    workers = set(client.scheduler_info()["workers"])
    mean = client.compute(x.mean(axis=0, dtype="f8")).result()
    np.testing.assert_allclose(mean, rec.data().mean(axis=0, dtype="f8"), rtol=1e-12)
    assert set(client.scheduler_info()["workers"]) == workers  # none was restarted
    peaks = client.run(peak_rss)
    assert len(peaks) == 2 and all(p < LIMIT for p in peaks.values()), peaks


def test_open_many(client, recordings, tmp_path):
    for i in range(3):
        shutil.copy(recordings["mixed"], tmp_path / f"run{i}.rl")
    stack = rlload.open_many(tmp_path, cols=[1, 3])
    assert stack.shape == (3, rlload.open(recordings["mixed"]).nrow, 2)
    one = rlload.open(recordings["mixed"], cols=[1, 3]).data()
    np.testing.assert_array_equal(client.compute(stack).result(), np.stack([one] * 3))
    shutil.copy(recordings["w3"], tmp_path / "run3.rl")
    with pytest.raises(rlload.Error, match="run3.rl has .* rows of columns .*: open_many stacks recordings of one shape"):
        rlload.open_many(sorted(tmp_path.iterdir()), cols=[1, 2])
    with pytest.raises(ValueError, match="at least one"):
        rlload.open_many([])


def test_a_task_travels_as_the_path_and_never_reads_another_file(client, recordings, tmp_path):
    path = tmp_path / "r.rl"
    shutil.copy(recordings["sample"], path)
    x = rlload.open(path).to_dask()
    assert b"voltage" in pickle.dumps(x.dask) and len(pickle.dumps(x.dask)) < 4096  # no values in it
    # The workers open the file (and keep it open) for another array of it.
    y = rlload.open(path).to_dask(chunks=2)
    np.testing.assert_array_equal(client.compute(y).result(), rlload.open(path).data())
    # Then it is rewritten in place with another recording: a worker refuses to read it for x.
    shutil.copy(recordings["blocks"], path)
    os.utime(path, ns=(1, 1))
    with pytest.raises(rlload.Error, match="has changed since its dask array was made"):
        client.compute(x).result()
