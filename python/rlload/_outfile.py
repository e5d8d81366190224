"""_outfile.py -- an output the package writes itself (the HDF5 file), made the way the engine
makes every output: the contents go to a temporary file in the target's folder,
".<name>.rlload-tmp.<12 hex digits>", created exclusively, and replace the target by one rename
once they were written, synced and closed; a failure, Ctrl-C or a killed process leaves an
existing target as it was, and the temporary file a killed one leaves is removed by the next
writer of that target, as the engine removes its own. A symbolic link as the target: the file
it names is replaced and the link stays."""

from __future__ import annotations

import contextlib
import errno
import os
import stat

try:
    import fcntl
except ImportError:  # Windows: no locks, and no one to take them either
    fcntl = None

from ._errors import Error, ExistsError, from_os_error

_EXISTS = ("A file of the same name ({}) already exists, and you did not specify OVER or -over, "
           "so file not saved!")
_CANNOT = "Could not open file {} for output."
_MAX_LINKS = 40
_MARK = b".rlload-tmp."
_DIGITS = 12
_NAME_MAX = 255


def _cannot(path: str, e: OSError) -> Error:
    err = from_os_error(_CANNOT.format(path), e)
    err.__cause__ = e
    return err


def _may_follow(folder: str, link: os.stat_result) -> bool:
    # Another user's link planted in a sticky folder that everyone may write (/tmp) could turn
    # the output onto any file the caller may write: such a link is followed only when it
    # belongs to the caller or to the folder's owner, whatever the system's own setting.
    try:
        st = os.stat(folder or ".")
    except OSError:
        return False
    if not (st.st_mode & stat.S_ISVTX and st.st_mode & stat.S_IWOTH):
        return True
    return link.st_uid in (os.geteuid(), st.st_uid)


def _own_descriptor(folder: str, entry: str) -> bool:
    # /dev/stdout and /dev/fd/N lead to this process's table of descriptors: the output would
    # have to go through the descriptor, and an HDF5 file is made by name.
    if not entry.isdigit():
        return False
    try:
        a, b = os.stat(folder), os.stat("/proc/self/fd")
    except OSError:
        return False
    return (a.st_dev, a.st_ino) == (b.st_dev, b.st_ino)


def _follow_links(path: str) -> str:
    """The file that an output named path replaces: every link on the way followed, one
    component at a time as the kernel walks a name, so that the new file is made beside the
    file a link names and the link stays."""
    done = "/" if path.startswith("/") else ""
    rest = path
    links = 0
    while True:
        comps = rest.lstrip("/")
        if not comps:
            return done or rest
        comp, sep, after = comps.partition("/")
        after = sep + after
        last = not after.strip("/")
        here = done + comp
        try:
            st = os.lstat(here)
        except OSError:
            return here + after  # not there (yet): the name as it stands
        if not stat.S_ISLNK(st.st_mode):
            if last:
                return here + after
            done, rest = here + "/", after
            continue
        links += 1
        if links > _MAX_LINKS:
            raise OSError(errno.ELOOP, os.strerror(errno.ELOOP), path)
        if not _may_follow(done, st):
            raise PermissionError(errno.EACCES, "a link in a shared sticky folder, made by another user", here)
        if last and _own_descriptor(done or ".", comp):
            raise OSError(errno.EINVAL, "a descriptor of this process, not a file to make", path)
        try:
            to = os.readlink(here)
        except OSError:
            return here + after
        if not to:
            return here + after
        if to.startswith("/"):
            done = "/"
        rest = to + after


def _fsync_path(path, flags: int = os.O_RDONLY) -> None:
    fd = os.open(path, flags)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def _temp_prefix(base: str) -> bytes:
    # As the engine names them: the name cut so that the whole fits in 255 bytes.
    keep = _NAME_MAX - (1 + len(_MARK) + _DIGITS)
    return b"." + os.fsencode(base)[:keep] + _MARK


def _lock(fd: int) -> bool:
    """Marks a new temporary file as being written: a lock no other writer can take while this
    one lives, and that the system lets go however the process ends. False when a writer that
    found the file first took it (and removes the file)."""
    if fcntl is None:
        return True
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        return False
    except OSError:
        return True  # no locks on this file system: nobody can take it either
    return os.fstat(fd).st_nlink > 0


def _remove_abandoned(folder: bytes, prefix: bytes, own: bytes) -> None:
    # The temporary files of this target whose lock can be taken: their writer is gone (killed,
    # or a power cut), since a writer holds its lock up to the rename.
    if fcntl is None:
        return
    try:
        names = os.listdir(folder or b".")
    except OSError:
        return
    for name in names:
        tail = name[len(prefix):]
        if not name.startswith(prefix) or len(tail) != _DIGITS or tail.strip(b"0123456789abcdef"):
            continue
        path = os.path.join(folder, name)
        if path == own:
            continue
        try:
            fd = os.open(path, os.O_RDWR | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
        except OSError:
            continue
        try:
            held = os.fstat(fd)
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            now = os.lstat(path)
            # The name must still be the file locked, or the lock says nothing about it.
            if stat.S_ISREG(held.st_mode) and (now.st_dev, now.st_ino) == (held.st_dev, held.st_ino):
                os.unlink(path)
        except OSError:
            pass
        finally:
            os.close(fd)


@contextlib.contextmanager
def replacing(path: str, over: bool):
    """Yields the name of a new, empty temporary file to write the output into, locked as the
    engine locks its own (so that no writer takes it for one a killed run left); when the block
    ends without an exception the file replaces path (refused when path exists and over is
    false), otherwise it is removed and path is left as it was. The file must be opened without
    a lock of its own (h5py: locking=False)."""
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

    folder, base = os.path.split(os.fsencode(target))
    if not base:
        raise _cannot(path, IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path))
    prefix = _temp_prefix(os.fsdecode(base))
    flags = os.O_RDWR | os.O_CREAT | os.O_EXCL | getattr(os, "O_NOFOLLOW", 0) | getattr(os, "O_CLOEXEC", 0)
    # A replaced file keeps its mode; until it is set only the owner can read the new file.
    mode = 0o600 if st is not None else 0o666
    fd = -1
    for _ in range(100):
        temp = os.path.join(folder, prefix + os.urandom(_DIGITS // 2).hex().encode())
        try:
            fd = os.open(temp, flags, mode)
        except FileExistsError:
            continue
        except OSError as e:
            raise _cannot(path, e) from e
        if _lock(fd):
            break
        os.close(fd)
        fd = -1
    if fd < 0:
        raise Error(_CANNOT.format(path))
    try:
        try:
            if st is not None:
                if (st.st_uid, st.st_gid) != (os.geteuid(), os.getegid()):
                    with contextlib.suppress(OSError):  # only root may give a file away
                        os.fchown(fd, st.st_uid, st.st_gid)
                os.fchmod(fd, stat.S_IMODE(st.st_mode))
            _remove_abandoned(folder, prefix, temp)
            yield os.fsdecode(temp)
            os.fsync(fd)
            os.replace(temp, os.fsencode(target))
        except BaseException:
            with contextlib.suppress(OSError):
                os.unlink(temp)
            raise
    finally:
        os.close(fd)  # the lock goes with it, after the rename
    # The rename is a change of the folder: synced too, so that a power cut cannot undo it.
    with contextlib.suppress(OSError):
        _fsync_path(folder or b".", os.O_RDONLY | getattr(os, "O_DIRECTORY", 0))
