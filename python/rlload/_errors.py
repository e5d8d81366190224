"""The exceptions of rlload. Every refusal is an rlload.Error whose message is the command
line's; those that Python has a type of its own for are of that type too, so that code written
for files catches them as it catches any other file's."""

from __future__ import annotations

import errno as _errno
import os

from . import _rlload
from ._rlload import Error


class _SystemRefusal(Error):
    """A refusal that is also one of Python's OSError types: errno and strerror are set, and the
    message stays the command line's."""

    _errno = 0

    def __init__(self, message: str, os_error: int = 0):
        super().__init__(message)
        self.errno = os_error or self._errno
        self.strerror = os.strerror(self.errno)

    def __str__(self) -> str:
        # OSError would show "[Errno 2] No such file or directory" instead of the message.
        return str(self.args[0]) if self.args else ""

    def __reduce__(self):
        return (type(self), (str(self), self.errno))


class NotFoundError(_SystemRefusal, FileNotFoundError):
    """A file (or a folder on its way) that is not there; also a FileNotFoundError."""

    _errno = _errno.ENOENT


class ExistsError(_SystemRefusal, FileExistsError):
    """An output that exists and may not be replaced without over=True; also a FileExistsError."""

    _errno = _errno.EEXIST


class PermissionDeniedError(_SystemRefusal, PermissionError):
    """A file the system would not open or create; also a PermissionError."""

    _errno = _errno.EACCES


class DamagedFileError(Error):
    """A file that is no RL recording, or one that is damaged, cut short or beyond the format's
    capacities (more than 23 columns, 60 status items or 999 sweeps)."""


for _cls in (NotFoundError, ExistsError, PermissionDeniedError, DamagedFileError):
    _cls.__module__ = __package__  # shown as rlload.NotFoundError, as they are imported

# The kinds of the reading API's errors (rlload::error_kind), in its order.
_CLASSES = (Error, NotFoundError, ExistsError, PermissionDeniedError, DamagedFileError, Error)


def _make(kind: int, message: str, os_error: int) -> Error:
    cls = _CLASSES[kind] if 0 <= kind < len(_CLASSES) else Error
    return cls(message, os_error) if issubclass(cls, _SystemRefusal) else cls(message)


_rlload._set_error_factory(_make)


def from_os_error(message: str, e: OSError) -> Error:
    """The refusal, with message, of a file the system would not open or create, of the class
    its errno gives, as the reading API tells the engine's."""
    kind = {_errno.ENOENT: 1, _errno.EEXIST: 2, _errno.EACCES: 3, _errno.EPERM: 3}.get(e.errno, 0)
    return _make(kind, message, e.errno or 0)
