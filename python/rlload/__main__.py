"""python3 -m rlload: what the module reads, draws and converts, from the shell.

    python3 -m rlload info FILE [--json]
    python3 -m rlload plot FILE [--sweeps LIST] [--cols COLS] [--x COL] [--status [--items ITEMS]] -o OUT
    python3 -m rlload convert PATH... -o DIR [--kind KINDS] [the options of convert_many]

A refusal is one line on standard error and exit status 1; a command line that cannot be read,
status 2.
"""

from __future__ import annotations

import argparse
import os
import re
import sys
import tempfile
from typing import List, Optional, Union

import rlload

PROG = "python3 -m rlload"

# A list text of the command line ("1,3,[5:9]", "#"), as opposed to names.
_LIST_TEXT = re.compile(r"[\d#\[\]:,\s+-]+")


def _columns(text: Optional[str]) -> Optional[List[Union[int, str]]]:
    """Columns as the options take them: a list text of numbers, or names and numbers
    separated by commas."""
    if text is None:
        return None
    if _LIST_TEXT.fullmatch(text):
        return rlload.list_numbers(text)
    return [int(t) if t.strip().isdigit() else t for t in text.split(",")]


def _info(a) -> int:
    describe = getattr(rlload, "describe", None)
    if describe is None:
        raise rlload.Error("info needs rlload.describe, which this build of the module does not have")
    text = describe(a.file, json=a.json)
    sys.stdout.write(text if text.endswith("\n") else text + "\n")
    return 0


def _save(fig, out: str) -> None:
    """Writes the figure to out (format from its suffix, PNG without one), through a file of
    its own in the same folder that replaces out only once it is whole; "-" is standard
    output."""
    fmt = os.path.splitext(out)[1][1:].lower() or "png"
    if out == "-":
        fig.savefig(sys.stdout.buffer, format="png")
        return
    folder, base = os.path.split(os.path.abspath(out))
    fd, temp = tempfile.mkstemp(prefix=f".{base}.", suffix=".tmp", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            fig.savefig(f, format=fmt)
        os.chmod(temp, 0o666 & ~_umask())
        os.replace(temp, out)
    except BaseException:
        os.unlink(temp)
        raise


def _umask() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return mask


def _plot(a) -> int:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    with rlload.open(a.file) as rec:
        if a.status:
            fig = rlload.plot_status(rec, items=_columns(a.items))
        else:
            x = a.x if a.x in (None, "row") else (_columns(a.x) or [None])[0]
            fig = rlload.plot(rec, sweeps=a.sweeps, cols=_columns(a.cols), x=x)
    try:
        _save(fig, a.output)
    finally:
        plt.close(fig)
    return 0


def _convert(a) -> int:
    options = {}
    for name in ("cols", "sweeps", "delim", "sep", "sditem"):
        if getattr(a, name) is not None:
            options[name] = getattr(a, name)
    for name in ("blankdel", "over"):
        if getattr(a, name):
            options[name] = True
    kinds = [k.strip() for k in a.kind.split(",")]
    try:
        results = rlload.convert_many(a.paths, a.out_dir, kind=kinds, jobs=a.jobs, load_cols=_columns(a.load_cols),
                                      progress=False if a.no_progress else None, **options)
    except (TypeError, ValueError) as e:  # an option no kind takes, a kind that is not there
        print(f"{PROG} convert: {e}", file=sys.stderr)
        return 2
    print(results)
    return 1 if results.failed else 0


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog=PROG, description="Run Ledger (RL) recordings from the shell, through "
                                "the Python module rlload.")
    sub = p.add_subparsers(dest="command", metavar="COMMAND", required=True)

    i = sub.add_parser("info", help="what rlload --info FILE prints: the header, sweeps and status data",
                       description="Prints what `rlload --info FILE` prints.")
    i.add_argument("file", metavar="FILE")
    i.add_argument("--json", action="store_true", help="as JSON, what rlload --info --json prints")
    i.set_defaults(run=_info)

    d = sub.add_parser("plot", help="draws sweeps (or the status data) into a picture",
                       description="Draws sweeps of FILE, one axis per column, into the picture OUT (PNG, SVG, "
                       "PDF, ... by its suffix; - for PNG on standard output). Up to 50 sweeps by default; "
                       "above that every n-th.")
    d.add_argument("file", metavar="FILE")
    d.add_argument("-o", "--output", metavar="OUT", required=True, help="the picture to write (replaced if it exists)")
    d.add_argument("--sweeps", metavar="LIST", help='sweep numbers ("1,3,[5:9]") or "all"')
    d.add_argument("--cols", metavar="COLS", help='columns: numbers ("2,3") or names ("current,voltage")')
    d.add_argument("--x", metavar="COL", help='the column along x, or "row"; by default the x column that the '
                   "status data name, where it increases within every sweep")
    d.add_argument("--status", action="store_true", help="draw the status items against the sweep number instead")
    d.add_argument("--items", metavar="ITEMS", help="with --status: the items, by number or name")
    d.set_defaults(run=_plot)

    c = sub.add_parser("convert", help="converts many recordings at once (rlload.convert_many)",
                       description="Converts each PATH (a recording, or a folder of them) into DIR, one process "
                       "per core; a file that fails never stops the others. Prints a table of the results; "
                       "exit status 1 when a file failed.")
    c.add_argument("paths", metavar="PATH", nargs="+")
    c.add_argument("-o", "--out-dir", metavar="DIR", required=True)
    c.add_argument("--kind", default="text", help="text, rl, sdlist, header, hdf5, or several separated by commas "
                   "(default: text)")
    c.add_argument("--jobs", type=int, help="processes (default: one per core)")
    c.add_argument("--load-cols", metavar="COLS", help="the file columns to load (as -col)")
    c.add_argument("--cols", metavar="LIST", help="the columns to write (as -ocol)")
    c.add_argument("--sweeps", metavar="LIST", help="the sweeps to write (as -oswp)")
    c.add_argument("--delim", metavar="TEXT", help="text: a line before the table (as -del)")
    c.add_argument("--blankdel", action="store_true", help="text: an empty line before the table (as -blankdel)")
    c.add_argument("--sep", metavar="TEXT", help="text: the field separator (as -sep)")
    c.add_argument("--sditem", type=int, metavar="N", help="text: status item N before each row (as -sditem)")
    c.add_argument("--over", action="store_true", help="replace existing RL and list files (as -over)")
    c.add_argument("--no-progress", action="store_true", help="no progress bar, even on a terminal")
    c.set_defaults(run=_convert)
    return p


def main(argv: Optional[List[str]] = None) -> int:
    a = parser().parse_args(argv)
    try:
        return a.run(a)
    except (rlload.Error, ValueError, OSError) as e:
        print(f"{PROG} {a.command}: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130


if __name__ == "__main__":
    sys.exit(main())
