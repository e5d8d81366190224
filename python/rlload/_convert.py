"""convert_many: many recordings converted at once, one task per file, in a pool of worker
processes on this machine or on a dask.distributed cluster. A file that fails never stops the
others; a worker killed from outside fails at most the file it was converting; Ctrl-C stops
the whole batch at once and leaves no output half written."""

from __future__ import annotations

import os
import sys
import time
from collections import deque
from typing import Any, Dict, Iterable, List, NamedTuple, Optional, Sequence, Tuple, Union

# Each kind of output: the suffix of its name after the file's stem, what its writer adds to
# the name it is given, the Recording's writer, and the options that writer takes (as it names
# them). A new kind is a new line.
_KINDS = {
    "text": (".txt", "", "to_text", {"cols", "sweeps", "delim", "blankdel", "sep", "sditem"}),
    "rl": ("", ",510", "to_rl", {"cols", "over"}),
    "sdlist": (".sd", "", "to_sdlist", {"over"}),
    "header": (".header.txt", "", "to_header", set()),
    "hdf5": (".h5", "", "to_hdf5", {"cols", "compression", "over"}),
}
KINDS = tuple(_KINDS)

# The kinds whose writers refuse an existing file without over=True.
_GUARDED = {k for k, (_, _, _, opts) in _KINDS.items() if "over" in opts}


class ConvertResult(NamedTuple):
    """One file's conversion: the outputs written (in the order of the kinds), the message of
    the error that stopped it or None, and whether it was skipped (skip_existing: its outputs
    were there and up to date, and are named in outputs)."""

    path: str
    outputs: Tuple[str, ...]
    error: Optional[str]
    skipped: bool = False


class ConvertResults(list):
    """The results of convert_many, one ConvertResult per file in the order given; printed as a
    table. pandas.DataFrame(results) makes a data frame of it."""

    @property
    def failed(self) -> List[ConvertResult]:
        return [r for r in self if r.error is not None]

    @property
    def skipped(self) -> List[ConvertResult]:
        return [r for r in self if r.skipped]

    def __str__(self) -> str:
        if not self:
            return "(no files)"
        w = max(len("path"), *(len(r.path) for r in self))
        lines = [f"{'path':<{w}}  result"]
        for r in self:
            if r.error is not None:
                what = "FAILED: " + r.error
            else:
                what = ("skipped: " if r.skipped else "") + ", ".join(r.outputs)
            lines.append(f"{r.path:<{w}}  {what}")
        skipped = f", {len(self.skipped)} skipped" if self.skipped else ""
        lines.append(f"{len(self)} files{skipped}, {len(self.failed)} failed")
        return "\n".join(lines)


def _stem(path: str) -> str:
    # RL files of this family are often named NAME,510; others NAME.rl or NAME.dat.
    base = os.path.basename(path)
    if base.lower().endswith(",510"):
        return base[:-4]
    root, ext = os.path.splitext(base)
    return root if root else base


def _target(out_dir: str, stem: str, kind: str) -> str:
    return os.path.join(out_dir, stem + _KINDS[kind][0])


def _written(kind: str, target: str) -> str:
    return target + _KINDS[kind][1]


def _convert_one(path: str, out_dir: str, kinds: Tuple[str, ...], load_cols, options: Dict[str, Any],
                 stem: str, replace: Tuple[str, ...] = ()) -> ConvertResult:
    """Converts one file; never raises for a file that fails. The kinds in replace may replace
    an existing output: a run of this file that was killed half way wrote it."""
    import rlload

    outputs: List[str] = []
    try:
        for kind in kinds:
            target = _target(out_dir, stem, kind)
            if os.path.exists(path) and os.path.exists(_written(kind, target)) and \
                    os.path.samefile(path, _written(kind, target)):
                raise rlload.Error(f"The output {_written(kind, target)} would replace its own input")
        rec = rlload.open(path, cols=load_cols)
        for kind in kinds:
            _, _, writer, takes = _KINDS[kind]
            opts = {k: v for k, v in options.items() if k in takes}
            if kind in replace:
                opts["over"] = True
            outputs.append(getattr(rec, writer)(_target(out_dir, stem, kind), **opts))
        return ConvertResult(path, tuple(outputs), None)
    except rlload.Error as e:
        return ConvertResult(path, tuple(outputs), str(e))
    except Exception as e:  # a file that fails in any way is that file's result
        return ConvertResult(path, tuple(outputs), f"{type(e).__name__}: {e}")


def _up_to_date(path: str, written: List[str]) -> bool:
    """Whether every output is a file of its own that is not older than the input."""
    try:
        since = os.stat(path).st_mtime_ns
        return all(os.path.isfile(w) and os.stat(w).st_mtime_ns >= since for w in written)
    except OSError:
        return False


class _Progress:
    """A one-line progress bar on a terminal's standard error."""

    def __init__(self, total: int, show: Optional[bool]):
        stream = sys.stderr
        self.show = (stream is not None and hasattr(stream, "isatty") and stream.isatty()) if show is None else show
        self.total, self.done, self.failed = total, 0, 0
        self.start = time.monotonic()
        self.last = 0.0
        if self.show:
            self._draw(force=True)

    def step(self, result: ConvertResult) -> None:
        self.done += 1
        self.failed += result.error is not None
        if self.show:
            self._draw(force=self.done == self.total)

    def _draw(self, force: bool = False) -> None:
        now = time.monotonic()
        if not force and now - self.last < 0.1:
            return
        self.last = now
        width = 30
        filled = width * self.done // self.total if self.total else width
        bar = "#" * filled + "." * (width - filled)
        failed = f", {self.failed} failed" if self.failed else ""
        sys.stderr.write(f"\rrlload: [{bar}] {self.done}/{self.total} files{failed}, {now - self.start:.1f} s")
        if self.done == self.total:
            sys.stderr.write("\n")
        sys.stderr.flush()


def _paths_of(paths) -> List[str]:
    if isinstance(paths, (str, bytes, os.PathLike)):
        p = os.fsdecode(os.fspath(paths))
        if os.path.isdir(p):
            return sorted(os.path.join(p, n) for n in os.listdir(p)
                          if not n.startswith(".") and os.path.isfile(os.path.join(p, n)))
        return [p]
    return [os.fsdecode(os.fspath(p)) for p in paths]


def convert_many(
    paths: Union[str, "os.PathLike[str]", Iterable[Union[str, "os.PathLike[str]"]]],
    out_dir: Union[str, "os.PathLike[str]"],
    kind: Union[str, Sequence[str]] = "text",
    *,
    client=None,
    jobs: Optional[int] = None,
    load_cols=None,
    progress: Optional[bool] = None,
    skip_existing: bool = False,
    **options,
) -> ConvertResults:
    """Converts many recordings, one task per file, and returns a table of per-file results.

    paths: the recordings, or a folder (its files, not its subfolders).
    out_dir: where the outputs go (made when missing), named after each file: NAME.txt for
        kind "text", NAME,510 for "rl", NAME.sd for "sdlist", NAME.header.txt for "header",
        NAME.h5 for "hdf5" (NAME is the file's name without its extension or its ",510").
    kind: one of those kinds, or several.
    options: those of the writers (Recording.to_text, to_rl, to_sdlist, to_hdf5): cols, sweeps,
        delim, blankdel, sep, sditem, compression, over; each goes to the kinds that take it. load_cols: the
        columns to open (rlload.open's cols).
    client: a dask.distributed Client: the files are converted on its cluster. Without one,
        a pool of jobs worker processes on this machine (every core by default; jobs=1
        converts in this process).
    progress: show a progress bar (by default when standard error is a terminal).
    skip_existing: a file whose outputs all exist and are none older than it is not converted
        again; its result says skipped. A batch interrupted and run again so converts only
        what is missing.

    A file that fails (damaged, missing, an output refused) is reported in its result's error
    and never stops the others. A worker that dies (the OOM killer, a user's kill) fails at
    most the file it was converting, which is tried once more on a new worker; the other
    workers go on. Ctrl-C (KeyboardInterrupt) stops the batch at once: no more files start,
    the running ones are ended with their temporary files removed (dask: the futures are
    cancelled), and KeyboardInterrupt is raised; every output there is whole. With jobs=1 the
    file at hand is finished first.
    """
    kinds = (kind,) if isinstance(kind, str) else tuple(kind)
    for k in kinds:
        if k not in _KINDS:
            raise ValueError(f"kind must be one of {', '.join(KINDS)}, not {k!r}")
    taken = set().union(*(_KINDS[k][3] for k in kinds))
    for name in options:
        if name not in taken:
            raise TypeError(f"convert_many: option {name!r} is taken by none of the kinds {', '.join(kinds)}")

    files = _paths_of(paths)
    out = os.fsdecode(os.fspath(out_dir))
    os.makedirs(out, exist_ok=True)

    # Two files of the same name (from two folders, say) would write the same outputs: the
    # later ones are refused rather than allowed to replace the first one's.
    results: List[Optional[ConvertResult]] = [None] * len(files)
    stems: Dict[str, str] = {}
    todo = []
    for i, f in enumerate(files):
        s = _stem(f)
        if s in stems:
            results[i] = ConvertResult(f, (), f"Its outputs would take the names of those of {stems[s]}")
            continue
        stems[s] = f
        written = [_written(k, _target(out, s, k)) for k in kinds]
        if skip_existing and _up_to_date(f, written):
            results[i] = ConvertResult(f, tuple(written), None, skipped=True)
        else:
            todo.append((i, s))

    bar = _Progress(len(files), progress)
    for r in results:
        if r is not None:
            bar.step(r)

    def done(i: int, r: ConvertResult) -> None:
        results[i] = r
        bar.step(r)

    args = (out, kinds, load_cols, options)
    if client is not None:
        _run_dask(client, files, todo, args, done)
    elif jobs == 1 or len(todo) <= 1:
        for i, s in todo:
            done(i, _convert_one(files[i], *args, s))
    else:
        _run_pool(jobs, files, todo, args, done)
    return ConvertResults(results)


def _worker(conn) -> None:
    """A worker process: converts the files it is sent, one at a time, until told to stop."""
    import signal

    from . import _rlload

    # Ctrl-C reaches the whole process group; the pool's owner decides what becomes of it.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    _rlload._catch_term()
    while True:
        try:
            job = conn.recv()
        except (EOFError, OSError):
            return
        if job is None:
            return
        i, call = job
        try:
            conn.send((i, _convert_one(*call)))
        except (OSError, ValueError):
            return  # the pool's owner is gone


class _Slot:
    """One worker of the pool and the file it converts (None while idle)."""

    def __init__(self, ctx):
        self.conn, child = ctx.Pipe()
        self.proc = ctx.Process(target=_worker, args=(child,), daemon=True)
        self.proc.start()
        child.close()
        self.job: Optional[Tuple[int, str]] = None


def _stop(slots: List[_Slot], now: bool) -> None:
    """Ends the workers: asked to stop once idle, or (now) ended by SIGTERM, which removes the
    temporary files of the outputs they were writing; one that does not end is killed."""
    import signal

    for w in slots:
        try:
            if now:
                w.proc.terminate()
            else:
                w.conn.send(None)
        except (OSError, ValueError):
            pass
    limit = time.monotonic() + (0.5 if now else 5)
    for w in slots:
        w.proc.join(max(0.0, limit - time.monotonic()))
        if w.proc.is_alive():
            os.kill(w.proc.pid, signal.SIGKILL)
            w.proc.join()
        w.conn.close()


def _run_pool(jobs, files, todo, args, done) -> None:
    import multiprocessing as mp
    from multiprocessing.connection import wait

    ctx = mp.get_context()
    n = min(jobs or os.cpu_count() or 1, len(todo))
    queue = deque(todo)
    tries: Dict[int, int] = {}
    # The guarded outputs each file has before its first try: those it lacks, a try killed half
    # way may have written, and the next try replaces them rather than fail on them.
    fresh: Dict[int, Tuple[str, ...]] = {}
    out, kinds = args[0], args[1]
    slots: List[_Slot] = []

    def send(w: _Slot, job: Tuple[int, str]) -> None:
        i, s = job
        if i not in fresh:
            fresh[i] = tuple(k for k in kinds if k in _GUARDED and not os.path.exists(_written(k, _target(out, s, k))))
        replace = fresh[i] if tries.get(i) else ()
        w.job = job
        w.conn.send((i, (files[i], *args, s, replace)))

    def died(w: _Slot) -> None:
        slots.remove(w)
        w.conn.close()
        w.proc.join()
        if w.job is None:
            return
        i, s = w.job
        tries[i] = tries.get(i, 0) + 1
        if tries[i] >= 2:
            code = w.proc.exitcode
            how = f" (killed by signal {-code})" if code is not None and code < 0 else ""
            done(i, ConvertResult(files[i], (), "The process converting it ended unexpectedly" + how))
        else:
            queue.appendleft((i, s))

    try:
        while queue or any(w.job is not None for w in slots):
            # A worker killed while idle takes no file with it.
            for w in [w for w in slots if w.job is None and not w.proc.is_alive()]:
                died(w)
            while queue and len(slots) < n:
                slots.append(_Slot(ctx))
            for w in slots:
                if w.job is None and queue:
                    try:
                        send(w, queue.popleft())
                    except (OSError, ValueError):
                        pass  # its death is seen below
            busy = [w for w in slots if w.job is not None]
            ready = set(wait([w.conn for w in busy] + [w.proc.sentinel for w in busy]))
            for w in busy:
                if w.conn in ready:
                    try:
                        i, r = w.conn.recv()
                    except (EOFError, OSError):
                        died(w)
                        continue
                    w.job = None
                    done(i, r)
                elif w.proc.sentinel in ready:
                    died(w)
    except BaseException:
        _stop(slots, now=True)
        raise
    _stop(slots, now=False)


def _run_dask(client, files, todo, args, done) -> None:
    from distributed import as_completed

    futs = [client.submit(_convert_one, files[i], *args, s, pure=False, key=f"rlload-convert-{i}-{os.getpid()}-{id(todo)}")
            for i, s in todo]
    index = {f.key: i for f, (i, _) in zip(futs, todo)}
    try:
        for fut in as_completed(futs):
            i = index[fut.key]
            try:
                done(i, fut.result())
            except Exception as e:  # the worker died, the task was lost: that file's result
                done(i, ConvertResult(files[i], (), f"{type(e).__name__}: {e}"))
    except KeyboardInterrupt:
        # What runs on the cluster finishes its file (each output whole); nothing more starts.
        client.cancel(futs)
        raise
