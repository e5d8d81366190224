"""test_errors.py -- damaged and missing files raise rlload.Error with the command line's message,
nothing goes to standard error, and the interpreter lives on: a thousand failing opens leave the
memory as it was and the next good file reads as before. The refusals Python has types for are
of those types too: a missing file a FileNotFoundError, an output that may not be replaced a
FileExistsError, a refusal by the system a PermissionError, a damaged file a DamagedFileError."""

import errno
import os
import pickle
import struct
import subprocess
import sys
import tempfile

import numpy as np
import pytest

import rlload
from conftest import cli, fixtures
import rlfixture as fx


def base():
    return fixtures()["blocks"]


def patched(b: bytes, at: int, new: bytes) -> bytes:
    return b[:at] + new + b[at + len(new):]


def type_byte_offset(f):
    # The first column's type byte: after the fixed fields, the title, label, params and name.
    return 21 + len(f.title) + 1 + len(f.label) + 1 + 12 + len(f.cols[0].name) + 1


def damaged():
    f = base()
    b = f.bytes()
    many = fx.RLFile([fx.Col("t"), fx.Col("v")], sum(([[1, 1]] + fx.block(2, 1.00102e20, [1, 2]) for _ in range(1000)), []),
                     [fx.Itm(), fx.Itm()])
    label_end = 21 + len(f.title) + 1 + len(f.label) + 1
    # The header ends with the version and two integers, nsd, 29 bytes per item and the names.
    version_at = len(f.header_bytes(0)) - sum(len(i.name) + 1 for i in f.items) - 29 * len(f.items) - 5 - 15
    return {
        "not_rl": patched(b, 5, b"x"),
        "cut_in_title": b[:23],
        "cut_before_a_float": b[:label_end],
        "cut_in_data": b[:-3],
        "column_type": patched(b, type_byte_offset(f), b"\x33"),
        "too_many_columns": patched(b, 6, fx.typed_int(30)),
        "negative_rows": patched(b, 11, fx.typed_int(-1)),
        "doffset": patched(b, 16, fx.typed_int(struct.unpack(">i", b[17:21])[0] + 1)),
        "integer_type": patched(b, version_at, b"\x80"),
        "too_many_items": patched(b, version_at + 15, fx.typed_int(61)),
        "too_many_sweeps": many.bytes(),
    }


@pytest.mark.parametrize("case", sorted(damaged()))
def test_damaged_file_raises_the_command_lines_message(tmp_path, capfd, case):
    path = tmp_path / f"{case}.rl"
    path.write_bytes(damaged()[case])
    rc, err = cli(path, "-textfile", tmp_path / "t.txt", cwd=tmp_path)
    assert rc == 1 and err
    capfd.readouterr()
    with pytest.raises(rlload.DamagedFileError) as e:
        rlload.open(path)
    assert str(e.value) == err[:-1]
    assert isinstance(e.value, rlload.Error) and not isinstance(e.value, OSError)
    assert capfd.readouterr().err == ""


def test_missing_file_and_bad_selection(tmp_path, capfd):
    rc, err = cli(tmp_path / "none.rl", cwd=tmp_path)
    with pytest.raises(rlload.Error) as e:
        rlload.open(tmp_path / "none.rl")
    assert str(e.value) == err[:-1] == f"Could not open input file {tmp_path}/none.rl for reading"
    good = base().write(tmp_path / "good.rl")
    rc, err = cli(good, "-col", "0,2", cwd=tmp_path)
    with pytest.raises(rlload.Error) as e:
        rlload.open(good, cols=[0, 2])
    assert str(e.value) == err[:-1] == "No such column 0, number of columns=3."
    assert capfd.readouterr().err == ""


def refusals(d):
    """(what is done, the class, the Python base, errno, the message) of each refusal that has
    a Python type, in folder d."""
    good = base().write(d / "good.rl")
    (d / "taken,510").write_bytes(b"x")
    (d / "taken.sd").write_bytes(b"x")
    return [
        (lambda: rlload.open(d / "none.rl"), rlload.NotFoundError, FileNotFoundError, errno.ENOENT,
         f"Could not open input file {d}/none.rl for reading"),
        (lambda: rlload.open(good).to_text(d / "no" / "t.txt"), rlload.NotFoundError, FileNotFoundError,
         errno.ENOENT, f"Error in opening outputfile {d}/no/t.txt  :  Exiting."),
        (lambda: rlload.open(good).to_rl(d / "no" / "r"), rlload.NotFoundError, FileNotFoundError, errno.ENOENT,
         f"Could not open file {d}/no/r,510 for output."),
        (lambda: rlload.set_log(d / "no" / "log"), rlload.NotFoundError, FileNotFoundError, errno.ENOENT,
         f"Could not open log file {d}/no/log"),
        (lambda: rlload.open(good).to_rl(d / "taken"), rlload.ExistsError, FileExistsError, errno.EEXIST,
         f"A file of the same name ({d}/taken,510) already exists, and you did not specify OVER or -over, "
         "so file not saved!"),
        (lambda: rlload.open(good).to_sdlist(d / "taken.sd"), rlload.ExistsError, FileExistsError, errno.EEXIST,
         f"A file of the same name ({d}/taken.sd) already exists, and you did not specify OVER or -over, "
         "so file not saved!"),
    ]


def test_refusals_are_of_pythons_types_too(tmp_path, capfd):
    for act, cls, py_base, code, message in refusals(tmp_path):
        with pytest.raises(cls) as e:
            act()
        assert isinstance(e.value, rlload.Error) and isinstance(e.value, py_base)
        assert e.value.errno == code and e.value.strerror == os.strerror(code)
        assert str(e.value) == message
        back = pickle.loads(pickle.dumps(e.value))  # as a process pool sends it back
        assert type(back) is cls and str(back) == message and back.errno == code
    assert (tmp_path / "taken,510").read_bytes() == b"x"
    # A refusal with no such type is an rlload.Error alone.
    for act in (lambda: rlload.open(tmp_path / "good.rl", cols=[4]), lambda: rlload.open(tmp_path)):
        with pytest.raises(rlload.Error) as e:
            act()
        assert type(e.value) is rlload.Error
    assert capfd.readouterr().err == ""


# Run as a user the system refuses files to: the tests may run as root, whom it refuses nothing.
PERMISSION_CHECK = r"""
import os, sys
import rlload
d = sys.argv[1]
for act in (lambda: rlload.open(os.path.join(d, "locked.rl")),
            lambda: rlload.open(os.path.join(d, "good.rl")).to_text(os.path.join(d, "shut", "t.txt"))):
    try:
        act()
        print("no refusal")
    except PermissionError as e:
        print(type(e).__name__, isinstance(e, rlload.Error), e.errno, e, sep="|")
"""


def test_a_refusal_by_the_system_is_a_permission_error():
    d = tempfile.mkdtemp(prefix="rlload-perm-")
    try:
        os.chmod(d, 0o755)
        base().write(os.path.join(d, "good.rl"))
        os.chmod(os.path.join(d, "good.rl"), 0o644)
        base().write(os.path.join(d, "locked.rl"))
        os.chmod(os.path.join(d, "locked.rl"), 0)
        os.mkdir(os.path.join(d, "shut"), 0o555)
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
        user = {"user": 65534, "group": 65534, "extra_groups": []} if os.geteuid() == 0 else {}
        p = subprocess.run([sys.executable, "-c", PERMISSION_CHECK, d], capture_output=True, text=True, env=env,
                           cwd="/", **user)
        assert p.returncode == 0, p.stderr
        assert p.stdout.splitlines() == [
            f"PermissionDeniedError|True|{errno.EACCES}|Could not open input file {d}/locked.rl for reading",
            f"PermissionDeniedError|True|{errno.EACCES}|Error in opening outputfile {d}/shut/t.txt  :  Exiting.",
        ]
    finally:
        os.chmod(os.path.join(d, "shut"), 0o755)
        subprocess.run(["rm", "-rf", d], check=True)


def rss_kib():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


def test_a_thousand_failing_opens_leave_the_interpreter_as_it_was(tmp_path):
    good = base().write(tmp_path / "good.rl")
    before = rlload.open(good).data()
    cut = tmp_path / "cut.rl"
    cut.write_bytes(base().bytes()[:-3])
    missing = tmp_path / "missing.rl"

    def fail_many(n):
        for i in range(n):
            with pytest.raises(rlload.Error):
                rlload.open(cut if i % 2 else missing)

    fail_many(200)  # the allocator's and the interpreter's own first growth
    start = rss_kib()
    fail_many(1000)
    assert rss_kib() - start < 1024
    np.testing.assert_array_equal(rlload.open(good).data(), before)


def test_the_log_goes_where_it_is_asked(tmp_path, capfd):
    good = base().write(tmp_path / "good.rl")
    log = tmp_path / "run.log"
    rlload.set_log(log, 1)
    try:
        rlload.open(good).to_text(tmp_path / "t.txt")
        with pytest.raises(rlload.Error):
            rlload.open(tmp_path / "missing.rl")
    finally:
        rlload.set_log(None)
    text = log.read_text()
    assert "Header read OK\n" in text and "Done.\n" in text
    assert text.endswith("missing.rl for reading\n")
    rlload.open(good)
    assert log.read_text() == text
    assert capfd.readouterr().err == ""
