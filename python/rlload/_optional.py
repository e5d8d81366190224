"""_optional.py -- the libraries rlload uses only when asked (pandas, h5py, neo, dask): imported
on first use, and a missing one named with the Debian package that brings it."""

from __future__ import annotations

import importlib


def need(module: str, what: str, package: str):
    """Imports module for what (the feature, as the user called it); a missing module raises an
    ImportError that says which Debian package to install."""
    try:
        return importlib.import_module(module)
    except ImportError:
        raise ImportError(f"{what} needs {module.split('.')[0]}, which is not installed. On Debian: "
                          f"apt-get install {package} (a venv made with --system-site-packages sees it "
                          f"too).") from None
