"""_outfile.py -- an output the package writes itself (the HDF5 file), made the way the engine
makes every output: the contents go to a temporary file in the target's folder,
".<name>.rlload-tmp.<12 hex digits>", created exclusively, and replace the target by one rename
once they were written, synced and closed; a failure, Ctrl-C or a killed process leaves an
existing target as it was. A symbolic link as the target: the file it names is replaced and the
link stays."""

from __future__ import annotations

import contextlib
import errno
import os
import stat

from ._errors import Error, ExistsError, from_os_error

_EXISTS = ("A file of the same name ({}) already exists, and you did not specify OVER or -over, "
           "so file not saved!")
_CANNOT = "Could not open file {} for output."
_MAX_LINKS = 40


def _cannot(path: str, e: OSError) -> Error:
    err = from_os_error(_CANNOT.format(path), e)
    err.__cause__ = e
    return err


def _link_trusted(link: str, st_link: os.stat_result) -> bool:
    # In a sticky folder that everyone may write to (/tmp), anyone can plant a link that names
    # another user's file; such a link is followed only when the caller or the folder's owner
    # made it.
    folder = os.stat(os.path.dirname(link) or ".")
    if not (folder.st_mode & stat.S_ISVTX and folder.st_mode & stat.S_IWOTH):
        return True
    return st_link.st_uid in (os.geteuid(), folder.st_uid)


def _follow_links(path: str) -> str:
    for _ in range(_MAX_LINKS):
        try:
            st = os.lstat(path)
        except FileNotFoundError:
            return path
        if not stat.S_ISLNK(st.st_mode):
            return path
        if not _link_trusted(path, st):
            raise PermissionError(errno.EACCES, "a link in a sticky folder made by another user", path)
        path = os.path.join(os.path.dirname(path), os.readlink(path))
    raise OSError(errno.ELOOP, os.strerror(errno.ELOOP), path)


def _fsync_path(path: str, flags: int = os.O_RDONLY) -> None:
    fd = os.open(path, flags)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


@contextlib.contextmanager
def replacing(path: str, over: bool):
    """Yields the name of a new, empty temporary file to write the output into; when the block
    ends without an exception the file replaces path (refused when path exists and over is
    false), otherwise it is removed and path is left as it was."""
    try:
        target = _follow_links(path)
        try:
            st = os.stat(target)
        except FileNotFoundError:
            st = None
    except OSError as e:
        raise _cannot(path, e) from e
    if st is not None:
        if not stat.S_ISREG(st.st_mode):
            # An HDF5 file is written with seeks: it cannot go through a pipe or a device.
            raise _cannot(path, OSError(errno.EISDIR if stat.S_ISDIR(st.st_mode) else errno.EINVAL,
                                        "not a regular file", path))
        if not over:
            raise ExistsError(_EXISTS.format(path))
        # A file the caller could not have written in place is not replaced behind its back.
        if not os.access(target, os.W_OK, effective_ids=os.access in os.supports_effective_ids):
            raise _cannot(path, PermissionError(errno.EACCES, os.strerror(errno.EACCES), path))

    folder, base = os.path.split(target)
    if not base:
        raise _cannot(path, IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path))
    flags = os.O_RDWR | os.O_CREAT | os.O_EXCL | getattr(os, "O_NOFOLLOW", 0) | getattr(os, "O_CLOEXEC", 0)
    # A replaced file keeps its mode; until it is set only the owner can read the new file.
    mode = 0o600 if st is not None else 0o666
    for _ in range(100):
        temp = os.path.join(folder, f".{base}.rlload-tmp.{os.urandom(6).hex()}")
        try:
            fd = os.open(temp, flags, mode)
            break
        except FileExistsError:
            continue
        except OSError as e:
            raise _cannot(path, e) from e
    else:
        raise Error(_CANNOT.format(path))
    try:
        try:
            if st is not None:
                if (st.st_uid, st.st_gid) != (os.geteuid(), os.getegid()):
                    with contextlib.suppress(OSError):  # only root may give a file away
                        os.fchown(fd, st.st_uid, st.st_gid)
                os.fchmod(fd, stat.S_IMODE(st.st_mode))
        finally:
            os.close(fd)
        yield temp
        _fsync_path(temp)
        os.replace(temp, target)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temp)
        raise
    # The rename is a change of the folder: synced too, so that a power cut cannot undo it.
    with contextlib.suppress(OSError):
        _fsync_path(folder or ".", os.O_RDONLY | getattr(os, "O_DIRECTORY", 0))
