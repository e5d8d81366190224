"""test_install.py -- the module installs without any registry but Debian's: pip install
--no-build-isolation of the tree in a venv made with --system-site-packages, the build folder's
CMake build reused; the installed module works from anywhere, with no librlload.so on the
loader's path."""

import os
import subprocess
import sys

import pytest

import rlload
from conftest import BUILD, ROOT


def test_pip_install_in_a_venv(tmp_path, recordings):
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    env["RLLOAD_CMAKE_BUILD_DIR"] = BUILD
    p = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index", "-q", ROOT],
                       env=env, capture_output=True, text=True)
    assert p.returncode == 0, p.stdout + p.stderr
    probe = ("import importlib.metadata, rlload, sys; r = rlload.open(sys.argv[1]); "
             "print(rlload.__file__); print(r.nrow, r.columns, float(r.data().sum())); "
             "print(importlib.metadata.version('rlload'), rlload.__version__)")
    p = subprocess.run([str(venv / "bin" / "python"), "-c", probe, recordings["sample"]], env=env, cwd=tmp_path,
                       capture_output=True, text=True)
    assert p.returncode == 0, p.stderr
    where, figures, versions = p.stdout.splitlines()
    assert where.startswith(str(venv))
    assert figures.startswith("9 ['time', 'current', 'voltage']")
    # pip's record of the version is the project's, which the module's engine names too.
    installed_as, module = versions.split()
    assert installed_as == module == rlload.__version__
    installed = os.path.dirname(where)
    assert {"_rlload.pyi", "py.typed", "_convert.py", "_plot.py", "__main__.py"} <= set(os.listdir(installed))
    p = subprocess.run([str(venv / "bin" / "python"), "-m", "rlload", "--help"], env=env, cwd=tmp_path,
                       capture_output=True, text=True)
    assert p.returncode == 0 and p.stdout.startswith("usage: python3 -m rlload"), p.stderr
