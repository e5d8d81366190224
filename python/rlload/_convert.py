"""convert_many: many recordings converted at once, one task per file, in a process pool on
this machine or on a dask.distributed cluster. A file that fails never stops the others."""

from __future__ import annotations

import os
import sys
import time
from typing import Any, Dict, Iterable, List, NamedTuple, Optional, Sequence, Tuple, Union

KINDS = ("text", "rl", "sdlist", "header", "hdf5")

# The options each kind of output takes, as the Recording's writers name them.
_KIND_OPTIONS = {
    "text": {"cols", "sweeps", "delim", "blankdel", "sep", "sditem"},
    "rl": {"cols", "over"},
    "sdlist": {"over"},
    "header": set(),
    "hdf5": {"cols", "compression", "over"},
}


class ConvertResult(NamedTuple):
    """One file's conversion: the outputs written (in the order of the kinds) and the message of
    the error that stopped it, or None."""

    path: str
    outputs: Tuple[str, ...]
    error: Optional[str]


class ConvertResults(list):
    """The results of convert_many, one ConvertResult per file in the order given; printed as a
    table. pandas.DataFrame(results) makes a data frame of it."""

    @property
    def failed(self) -> List[ConvertResult]:
        return [r for r in self if r.error is not None]

    def __str__(self) -> str:
        if not self:
            return "(no files)"
        w = max(len("path"), *(len(r.path) for r in self))
        lines = [f"{'path':<{w}}  result"]
        for r in self:
            what = ("FAILED: " + r.error) if r.error is not None else ", ".join(r.outputs)
            lines.append(f"{r.path:<{w}}  {what}")
        lines.append(f"{len(self)} files, {len(self.failed)} failed")
        return "\n".join(lines)


def _stem(path: str) -> str:
    # RL files of this family are often named NAME,510; others NAME.rl or NAME.dat.
    base = os.path.basename(path)
    if base.lower().endswith(",510"):
        return base[:-4]
    root, ext = os.path.splitext(base)
    return root if root else base


def _target(out_dir: str, stem: str, kind: str) -> str:
    suffix = {"text": ".txt", "rl": "", "sdlist": ".sd", "header": ".header.txt", "hdf5": ".h5"}[kind]
    return os.path.join(out_dir, stem + suffix)


def _written(kind: str, target: str) -> str:
    return target + ",510" if kind == "rl" else target


def _convert_one(path: str, out_dir: str, kinds: Tuple[str, ...], load_cols, options: Dict[str, Any],
                 stem: str) -> ConvertResult:
    """Converts one file; never raises for a file that fails."""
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
            target = _target(out_dir, stem, kind)
            opts = {k: v for k, v in options.items() if k in _KIND_OPTIONS[kind]}
            if kind == "text":
                outputs.append(rec.to_text(target, **opts))
            elif kind == "rl":
                outputs.append(rec.to_rl(target, **opts))
            elif kind == "sdlist":
                outputs.append(rec.to_sdlist(target, **opts))
            elif kind == "hdf5":
                outputs.append(rec.to_hdf5(target, **opts))
            else:
                outputs.append(rec.to_header(target))
        return ConvertResult(path, tuple(outputs), None)
    except rlload.Error as e:
        return ConvertResult(path, tuple(outputs), str(e))
    except Exception as e:  # a file that fails in any way is that file's result
        return ConvertResult(path, tuple(outputs), f"{type(e).__name__}: {e}")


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
        a process pool of jobs processes on this machine (every core by default; jobs=1
        converts in this process).
    progress: show a progress bar (by default when standard error is a terminal).

    A file that fails (damaged, missing, an output refused) is reported in its result's error
    and never stops the others.
    """
    kinds = (kind,) if isinstance(kind, str) else tuple(kind)
    for k in kinds:
        if k not in KINDS:
            raise ValueError(f"kind must be one of {', '.join(KINDS)}, not {k!r}")
    taken = set().union(*(_KIND_OPTIONS[k] for k in kinds))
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
        else:
            stems[s] = f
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


def _run_pool(jobs, files, todo, args, done) -> None:
    import concurrent.futures as cf
    from concurrent.futures.process import BrokenProcessPool

    n = min(jobs or os.cpu_count() or 1, len(todo))
    pending = list(todo)
    tries: Dict[int, int] = {}
    while pending:
        # A worker that dies takes the pool with it: the files not finished then go to a new
        # pool, each at most twice, so that one file that kills its worker cannot stop others.
        broken = []
        with cf.ProcessPoolExecutor(max_workers=n) as pool:
            futs = {pool.submit(_convert_one, files[i], *args, s): (i, s) for i, s in pending}
            for fut in cf.as_completed(futs):
                i, s = futs[fut]
                try:
                    done(i, fut.result())
                except BrokenProcessPool:
                    broken.append((i, s))
                except Exception as e:
                    done(i, ConvertResult(files[i], (), f"{type(e).__name__}: {e}"))
        pending = []
        for i, s in broken:
            tries[i] = tries.get(i, 0) + 1
            if tries[i] >= 2:
                done(i, ConvertResult(files[i], (), "The process converting it ended unexpectedly"))
            else:
                pending.append((i, s))


def _run_dask(client, files, todo, args, done) -> None:
    from distributed import as_completed

    futs = [client.submit(_convert_one, files[i], *args, s, pure=False, key=f"rlload-convert-{i}-{os.getpid()}-{id(todo)}")
            for i, s in todo]
    index = {f.key: i for f, (i, _) in zip(futs, todo)}
    for fut in as_completed(futs):
        i = index[fut.key]
        try:
            done(i, fut.result())
        except Exception as e:  # the worker died, the task was lost: that file's result
            done(i, ConvertResult(files[i], (), f"{type(e).__name__}: {e}"))
