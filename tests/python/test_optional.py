"""test_optional.py -- the libraries that only the exports need (pandas, h5py, neo, dask): the module
imports and reads without them, and a call that needs a missing one says which Debian package
to install."""

import importlib
import sys

import pytest

import rlload


# (modules made missing, the call, the package it must name)
CASES = [
    (["pandas"], lambda rec, tmp: rec.to_dataframe(), "python3-pandas"),
    (["pandas"], lambda rec, tmp: rec.sweep_table(), "python3-pandas"),
    (["pandas"], lambda rec, tmp: rec.status_frame(), "python3-pandas"),
    (["h5py"], lambda rec, tmp: rec.to_hdf5(tmp / "x.h5"), "python3-h5py"),
    (["dask", "dask.array"], lambda rec, tmp: rec.to_dask(), "python3-dask"),
    (["dask", "dask.array"], lambda rec, tmp: rlload.open_many([rec.path]), "python3-dask"),
    (["neo", "neo.rawio", "neo.rawio.baserawio"], lambda rec, tmp: importlib.import_module("rlload.neo"),
     "python3-neo"),
]


@pytest.mark.parametrize("missing,call,package", CASES)
def test_a_missing_library_names_its_package(recordings, tmp_path, monkeypatch, missing, call, package):
    rec = rlload.open(recordings["sample"])
    monkeypatch.delitem(sys.modules, "rlload.neo", raising=False)
    for name in missing:
        monkeypatch.setitem(sys.modules, name, None)
    with pytest.raises(ImportError, match=rf"needs {missing[0]}, which is not installed\. On Debian: "
                                          rf"apt-get install {package} "):
        call(rec, tmp_path)
    assert list(tmp_path.iterdir()) == []
    assert rec.data().shape == (9, 3)  # the rest works as before
