"""test_warnings.py -- Recording.to_text names the options that change nothing, or give another
text than their words say, with warnings.warn as rlload.Warning, in the words of the rlload
program's warning for the same command line; a correct call warns of nothing, and the file is
the same either way."""

import warnings

import pytest

import rlload
from conftest import cli

PREFIX = "rlload: warning: "

# (recording, columns opened, to_text's options, the command line's options for them)
CASES = [
    ("sample", None, {"sditem": 4}, ["-sditem", "4"]),
    ("sample", None, {"sditem": -1}, ["-sditem", "-1"]),
    ("sample", None, {"delim": "--"}, ["-del", "--"]),
    ("sample", None, {"blankdel": True}, ["-blankdel"]),
    ("nosd", None, {"sweeps": [1], "sditem": 2}, ["-oswp", "1", "-sditem", "2"]),
    ("nosd", None, {"blankdel": True, "delim": "x"}, ["-blankdel", "-del", "x"]),
    # Opened without file column 1, the recording still has its sweeps: the command line's
    # -col 3 has none, so it is given every column and -ocol instead.
    ("sample", [3], {"sditem": 9}, ["-ocol", "3", "-sditem", "9"]),
]


@pytest.mark.parametrize("name,cols,opts,args", CASES)
def test_to_text_warns_in_the_words_of_the_command_line(recordings, tmp_path, name, cols, opts, args):
    rec = rlload.open(recordings[name], cols=cols)
    with pytest.warns(rlload.Warning) as caught:
        rec.to_text(str(tmp_path / "mine.txt"), **opts)
    rc, err = cli(recordings[name], "-textfile", tmp_path / "theirs.txt", *args, cwd=tmp_path)
    assert rc == 0, err
    said = [line[len(PREFIX):] for line in err.splitlines()]
    assert said and all(line.startswith(PREFIX) for line in err.splitlines())
    assert [str(w.message) for w in caught] == said
    assert all(type(w.message) is rlload.Warning for w in caught)
    assert open(tmp_path / "mine.txt", "rb").read() == open(tmp_path / "theirs.txt", "rb").read()


@pytest.mark.parametrize("name,opts", [
    ("sample", {}),
    ("sample", {"cols": [1, 3], "sweeps": [2], "sditem": 3, "sep": ","}),
    ("nosd", {"delim": "x"}),
    ("nosd", {"blankdel": True}),
])
def test_a_correct_call_warns_of_nothing(recordings, tmp_path, name, opts):
    rec = rlload.open(recordings[name])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        rec.to_text(str(tmp_path / "t.txt"), **opts)


def test_the_warning_class(recordings, tmp_path):
    assert issubclass(rlload.Warning, UserWarning)
    rec = rlload.open(recordings["sample"])
    # As errors, warnings stop the call before anything is written.
    with warnings.catch_warnings():
        warnings.simplefilter("error", rlload.Warning)
        with pytest.raises(rlload.Warning, match=r"^-sditem 4 is above the number of status items \(3\)"):
            rec.to_text(str(tmp_path / "t.txt"), sditem=4)
    assert not (tmp_path / "t.txt").exists()
