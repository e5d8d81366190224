"""test_writers.py -- every writer of the module gives, byte for byte, the file the command line
writes with the same options, and refuses what it refuses with its message."""

import os

import pytest

import rlload
from conftest import cli

# (recording, -col list, writer, its options, the command line's options for them)
CASES = [
    ("w1", None, "text", {}, []),
    ("w1", None, "text", {"cols": [2, 3], "sweeps": [3, 2], "sep": ",", "sditem": 2},
     ["-ocol", "2,3", "-oswp", "2,3", "-sep", ",", "-sditem", "2"]),
    ("w1", [1, 4, 6], "text", {"cols": "2,[3:3]", "sditem": 9}, ["-ocol", "2,[3:3]", "-sditem", "9"]),
    ("blocks", None, "text", {"sep": "\\t", "delim": "x"}, ["-sep", "\\t", "-del", "x"]),
    ("blocks", [2, 3], "text", {"delim": "--", "sep": ";"}, ["-del", "--", "-sep", ";"]),
    ("nosd", None, "text", {"blankdel": True, "delim": "ignored"}, ["-blankdel", "-del", "ignored"]),
    # As many sweeps as the recording has (17): every sweep, whatever the numbers.
    ("mixed", None, "text", {"sweeps": list(range(1, 17)) + [40]}, ["-oswp", "[1:16],40"]),
    ("seven_items", None, "text", {"sditem": 7}, ["-sditem", "7"]),
    ("w2", None, "rl", {}, []),
    ("mixed", [1, 2, 5], "rl", {"cols": [1, 3]}, ["-ocol", "1,3"]),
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
    mine = write(rec, kind, str(tmp_path / "mine"), **opts)
    col = [] if cols is None else ["-col", ",".join(map(str, cols))]
    rc, err = cli(recordings[name], *col, OPTION[kind], tmp_path / "theirs", *args, cwd=tmp_path)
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


@pytest.mark.parametrize("kind,opts", [("text", {"cols": [4]}), ("text", {"sweeps": [3]}), ("rl", {"cols": [0]})])
def test_a_selection_the_recording_lacks_is_refused(recordings, tmp_path, kind, opts):
    rec = rlload.open(recordings["sample"])
    args = {"text": {"cols": ["-ocol", "4"], "sweeps": ["-oswp", "3"]}, "rl": {"cols": ["-ocol", "0"]}}[kind]
    (k, v), = opts.items()
    rc, err = cli(recordings["sample"], OPTION[kind], tmp_path / "theirs", *args[k], cwd=tmp_path)
    assert rc == 1
    with pytest.raises(rlload.Error) as e:
        write(rec, kind, str(tmp_path / "mine"), **opts)
    assert str(e.value) == err.rstrip("\n")


def test_names_too_long_for_the_command_line_are_refused(recordings, tmp_path):
    rec = rlload.open(recordings["sample"])
    long = str(tmp_path / ("x" * 300))
    with pytest.raises(rlload.Error, match=r"^Name too long: "):
        rec.to_text(long)
    # The RL writer needs room for ",510" in the name's field of 256 bytes.
    name = "y" * 252
    with pytest.raises(rlload.Error, match=r"^Name too long: y+$"):
        rec.to_rl(name)
