"""test_writers.py -- every writer of the module gives, byte for byte, the file the command line
writes with the same options, and refuses what it refuses with its message."""

import os
import warnings

import pytest

import rlload
from conftest import cli

# (recording, columns opened, writer, its options, the command line's options that give the
# same file). A recording always has the marker rows of file column 1 and the items of every
# column, so one opened without them writes what the command line writes from the columns it
# needs with -ocol of the recording's own.
CASES = [
    ("w1", None, "text", {}, []),
    ("w1", None, "text", {"cols": [2, 3], "sweeps": [3, 2], "sep": ",", "sditem": 2},
     ["-ocol", "2,3", "-oswp", "2,3", "-sep", ",", "-sditem", "2"]),
    ("w1", [1, 4, 6], "text", {"cols": "2,[3:3]", "sditem": 9}, ["-col", "1,4,6", "-ocol", "2,[3:3]", "-sditem", "9"]),
    ("blocks", None, "text", {"sep": "\\t", "delim": "x"}, ["-sep", "\\t", "-del", "x"]),
    ("blocks", [2, 3], "text", {"delim": "--", "sep": ";"}, ["-ocol", "2,3", "-del", "--", "-sep", ";"]),
    ("blocks", [3], "text", {"sditem": 1}, ["-ocol", "3", "-sditem", "1"]),
    ("nosd", None, "text", {"blankdel": True, "delim": "ignored"}, ["-blankdel", "-del", "ignored"]),
    ("nosd", [2, 4], "text", {}, ["-col", "2,4"]),
    ("mixed", None, "text", {"sweeps": list(range(1, 18))}, ["-oswp", "[1:17]"]),
    ("seven_items", None, "text", {"sditem": 7}, ["-sditem", "7"]),
    ("w2", None, "rl", {}, []),
    ("mixed", [1, 2, 5], "rl", {"cols": [1, 3]}, ["-col", "1,2,5", "-ocol", "1,3"]),
    ("blocks", [2], "rl", {}, ["-ocol", "2"]),
    ("format2", None, "rl", {}, []),
    ("blocks", None, "sdlist", {}, []),
    ("blocks", [1, 3], "sdlist", {}, []),
    ("seven_items", [1, 2, 4], "sdlist", {}, []),
    ("w3", None, "sdlist", {}, []),
    ("sample", None, "header", {}, []),
    ("format3", None, "header", {}, []),
]

OPTION = {"text": "-textfile", "rl": "-ofile", "sdlist": "-sdfile", "header": "-headerfile"}


def write(rec, kind, path, **opts):
    return {"text": rec.to_text, "rl": rec.to_rl, "sdlist": rec.to_sdlist, "header": rec.to_header}[kind](path, **opts)


@pytest.mark.parametrize("name,cols,kind,opts,args", CASES)
def test_writer_gives_the_command_lines_file(recordings, tmp_path, name, cols, kind, opts, args):
    rec = rlload.open(recordings[name], cols=cols)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", rlload.Warning)  # the warnings' own cases look at them
        mine = write(rec, kind, str(tmp_path / "mine"), **opts)
    rc, err = cli(recordings[name], OPTION[kind], tmp_path / "theirs", *args, cwd=tmp_path)
    assert rc == 0, err
    theirs = str(tmp_path / "theirs") + (",510" if kind == "rl" else "")
    assert mine == str(tmp_path / "mine") + (",510" if kind == "rl" else "")
    assert open(mine, "rb").read() == open(theirs, "rb").read()


@pytest.mark.parametrize("kind", ["rl", "sdlist"])
def test_an_existing_file_is_refused_without_over(recordings, tmp_path, kind):
    rec = rlload.open(recordings["sample"])
    target = str(tmp_path / "out")
    existing = target + (",510" if kind == "rl" else "")
    open(existing, "w").write("keep me")
    rc, err = cli(recordings["sample"], OPTION[kind], target, cwd=tmp_path)
    assert rc == 1
    with pytest.raises(rlload.Error) as e:
        write(rec, kind, target)
    assert str(e.value) == err.rstrip("\n")
    assert open(existing).read() == "keep me"
    write(rec, kind, target, over=True)
    assert open(existing, "rb").read() != b"keep me"


# (columns opened, writer, its options, the command line's options that the run refuses).
REFUSALS = [
    (None, "text", {"cols": [4]}, ["-ocol", "4"]),
    (None, "text", {"sweeps": [3]}, ["-oswp", "3"]),
    # As many numbers as sweeps (two), but not the sweeps: never taken for all of them.
    (None, "text", {"sweeps": [1, 5]}, ["-oswp", "1,5"]),
    (None, "rl", {"cols": [0]}, ["-ocol", "0"]),
    # The recording's columns are counted, not the file's it loads beside them.
    ([3], "text", {"cols": [2]}, ["-col", "3", "-ocol", "2"]),
    ([2, 3], "rl", {"cols": [3]}, ["-col", "2,3", "-ocol", "3"]),
]


@pytest.mark.parametrize("cols,kind,opts,args", REFUSALS)
def test_a_selection_the_recording_lacks_is_refused(recordings, tmp_path, cols, kind, opts, args):
    rec = rlload.open(recordings["sample"], cols=cols)
    rc, err = cli(recordings["sample"], OPTION[kind], tmp_path / "theirs", *args, cwd=tmp_path)
    assert rc == 1
    with pytest.raises(rlload.Error) as e:
        write(rec, kind, str(tmp_path / "mine"), **opts)
    assert str(e.value) == err.rstrip("\n")
    assert not os.path.exists(tmp_path / "mine")


def test_names_too_long_for_the_command_line_are_refused(recordings, tmp_path):
    rec = rlload.open(recordings["sample"])
    long = str(tmp_path / ("x" * 300))
    with pytest.raises(rlload.Error, match=r"^Name too long: "):
        rec.to_text(long)
    # The RL writer needs room for ",510" in the name's field of 256 bytes.
    name = "y" * 252
    with pytest.raises(rlload.Error, match=r"^Name too long: y+$"):
        rec.to_rl(name)
