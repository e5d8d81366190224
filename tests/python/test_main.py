"""test_main.py -- python3 -m rlload from the shell: info prints what the driver's --info
prints, plot writes a picture (replacing one only once it is whole), convert is convert_many
with its table and a status that says whether a file failed; refusals are one line and status
1, a command line it cannot read status 2; --help on each command."""

import importlib.util
import os
import subprocess
import sys

import pytest

import rlload
from conftest import DRIVER, cli

PNG = b"\x89PNG\r\n\x1a\n"


def module(*args, cwd=None):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    p = subprocess.run([sys.executable, "-m", "rlload", *map(str, args)], cwd=cwd, env=env, capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode()


@pytest.mark.parametrize("command", [[], ["info"], ["plot"], ["convert"]])
def test_help_of_each_command(command):
    rc, out, err = module(*command, "--help")
    assert rc == 0 and err == ""
    assert out.decode().startswith(f"usage: python3 -m rlload {' '.join(command)}".rstrip())


@pytest.mark.parametrize("json", [[], ["--json"]])
def test_info_prints_what_the_driver_prints(recordings, json):
    rc, out, err = module("info", recordings["sample"], *json)
    driver = subprocess.run([DRIVER, "--info", *json, recordings["sample"]], capture_output=True)
    assert driver.returncode == 0, driver.stderr
    assert (rc, out, err) == (0, driver.stdout, "")


@pytest.mark.skipif(importlib.util.find_spec("matplotlib") is None, reason="matplotlib is not installed")
def test_plot_writes_the_picture(recordings, tmp_path):
    out = tmp_path / "sweeps.png"
    out.write_bytes(b"an older picture")
    rc, _, err = module("plot", recordings["sample"], "--sweeps", "2", "--cols", "current,voltage", "-o", out)
    assert (rc, err) == (0, "")
    assert out.read_bytes()[:8] == PNG
    rc, _, err = module("plot", recordings["sample"], "--status", "--items", "temp", "-o", tmp_path / "status.svg")
    assert (rc, err) == (0, "")
    assert b"<svg" in (tmp_path / "status.svg").read_bytes()[:500]
    assert sorted(os.listdir(tmp_path)) == ["status.svg", "sweeps.png"]  # no temporary file left

    # A refusal: one line, status 1, and the picture as it was.
    before = out.read_bytes()
    rc, _, err = module("plot", recordings["sample"], "--sweeps", "3", "-o", out)
    assert (rc, err) == (1, "python3 -m rlload plot: No such sweep 3, number of sweeps=2.\n")
    rc, _, err = module("plot", tmp_path / "none.rl", "-o", out)
    assert (rc, err) == (1, f"python3 -m rlload plot: Could not open input file {tmp_path}/none.rl for reading\n")
    assert out.read_bytes() == before
    rc, _, err = module("plot", recordings["sample"])  # no -o
    assert rc == 2 and "the following arguments are required: -o/--output" in err


def test_convert_is_convert_many(recordings, tmp_path):
    (tmp_path / "broken.rl").write_bytes(b"junk")
    rc, out, err = module("convert", recordings["sample"], tmp_path / "broken.rl", "-o", tmp_path / "out",
                          "--sditem", "1", "--no-progress")
    assert rc == 1 and err == ""
    assert out.decode().splitlines()[-1] == "2 files, 1 failed"
    assert "FAILED: This is not a Run Ledger file!" in out.decode()
    rc, cli_err = cli(recordings["sample"], "-textfile", tmp_path / "cli.txt", "-sditem", 1)
    assert rc == 0, cli_err
    assert (tmp_path / "out" / "sample.txt").read_bytes() == (tmp_path / "cli.txt").read_bytes()

    rc, out, err = module("convert", recordings["sample"], "-o", tmp_path / "rl", "--kind", "rl,sdlist",
                          "--cols", "1,3", "--no-progress")
    assert rc == 0, err
    assert sorted(os.listdir(tmp_path / "rl")) == ["sample,510", "sample.sd"]

    rc, out, err = module("convert", recordings["sample"], "-o", tmp_path / "rl", "--kind", "rl", "--sditem", "1")
    assert rc == 2 and err.startswith("python3 -m rlload convert: ") and "sditem" in err
