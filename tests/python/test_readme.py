"""test_readme.py -- the README's examples as they stand: its quick start and its command file
run through the driver in a scratch folder holding the sample, the outputs it shows compared
with the files those runs made, its Python session run as a doctest, and each of its NumPy
recipes run on those files, with what the recipe gives checked against the values the module
reads from the recording itself. So the README cannot drift from the outputs.

The README marks what is checked with a comment before a fenced block:
``<!-- readme-test: sh -->`` (commands, run in order), ``input NAME`` (a file the commands
read), ``file NAME`` (what a file holds, compared field by field, line by line),
``python NAME`` (a recipe), ``doctest``, ``installed`` (what ``cmake --install`` puts under a
prefix, compared with what it does put there) and ``packages`` (each Debian package's files,
compared with the packages of ``make deb`` when RLLOAD_DEB_BUILD names its folder, as
``make check`` does)."""

import csv
import doctest
import os
import re
import shutil
import subprocess

import numpy as np
import pytest

import rlload
from conftest import BUILD, ROOT, cli

README = os.path.join(ROOT, "README.md")
BLOCK = re.compile(r"<!-- readme-test: (\w+)(?: (\S+))? -->\n```[a-z]*\n(.*?)\n```\n", re.S)


def blocks(lines=False):
    """(kind, name, body) of every marked block; with lines, the README line its body starts
    on (from 0) too."""
    text = open(README, encoding="utf-8").read()
    found = []
    for m in BLOCK.finditer(text):
        start = text.count("\n", 0, m.start(3))
        found.append(m.groups() + ((start,) if lines else ()))
    return found


def recipes():
    return {name: body for kind, name, body in blocks() if kind == "python"}


@pytest.fixture(scope="module")
def scratch(tmp_path_factory):
    """A folder with the sample and everything the README's commands make of it."""
    d = tmp_path_factory.mktemp("readme")
    shutil.copy(os.path.join(ROOT, "demo", "sample.rl"), d / "sample.rl")
    env = dict(os.environ, PATH=BUILD + os.pathsep + os.environ["PATH"])
    for kind, name, body in blocks():
        if kind == "input":
            (d / name).write_text(body + "\n", encoding="latin-1")
        elif kind == "sh":
            p = subprocess.run(["sh", "-e", "-c", body], cwd=d, env=env, capture_output=True, text=True)
            assert p.returncode == 0, f"{body}\n{p.stdout}{p.stderr}"
            assert p.stdout == "" and p.stderr == "", f"{body}: a quiet run that succeeds prints nothing"
    return d


def run_recipe(name, folder, code=None):
    """Runs the README's recipe name (or code made of it) in folder; returns the names it
    leaves."""
    code = code or recipes()[name]
    old = os.getcwd()
    os.chdir(folder)
    try:
        names = {}
        exec(compile(code, f"README.md recipe {name}", "exec"), names)
    finally:
        os.chdir(old)
    return names


def test_every_block_is_known():
    kinds = {"sh", "input", "file", "python", "doctest", "installed", "packages"}
    found = blocks()
    assert found, "no readme-test blocks in README.md"
    assert {k for k, _, _ in found} <= kinds
    # A recipe without a check here, or a check whose recipe has gone, is a README that drifted.
    checks = {n[len("test_recipe_"):] for n in globals() if n.startswith("test_recipe_")}
    assert set(recipes()) == checks


@pytest.mark.parametrize("name,body", [pytest.param(n, b, id=n) for k, n, b in blocks() if k == "file"])
def test_shown_outputs_are_the_files(scratch, name, body):
    made = (scratch / name).read_bytes().decode("latin-1")
    assert [l.split() for l in made.splitlines()] == [l.split() for l in body.splitlines()], name


def test_python_sessions(scratch, monkeypatch):
    sessions = [(b, n) for k, _, b, n in blocks(lines=True) if k == "doctest"]
    assert sessions
    monkeypatch.chdir(scratch)
    for session, line in sessions:  # in order, each in a namespace of its own
        test = doctest.DocTestParser().get_doctest(session, {}, f"README.md session at line {line + 1}", README, line)
        runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
        out = []
        runner.run(test, out=out.append)
        assert runner.failures == 0, "".join(out)


# The install section: its listings against what is installed.

def listing(kind):
    """The lines of the README's block of kind that begin with a word (the others continue the
    line before), split into words."""
    (body,) = [b for k, _, b in blocks() if k == kind]
    return [line.split() for line in body.splitlines() if line and not line[0].isspace()]


def path_pattern(path, arch=""):
    """A README path as a pattern: X.Y.Z the version, X the major version, N a Python's minor
    version, ARCH the multiarch folder; a path ending in / stands for everything below it."""
    v = rlload.__version__
    p = re.escape(path).replace("X\\.Y\\.Z", re.escape(v)).replace("so\\.X", "so\\." + v.split(".")[0])
    p = p.replace("python3\\.N", "python3\\.[0-9]+").replace("ARCH", re.escape(arch))
    return re.compile(p + (".+" if path.endswith("/") else ""))


def covered(files, paths, arch=""):
    """The files no path of paths stands for, and the paths that stand for no file."""
    patterns = {p: path_pattern(p, arch) for p in paths}
    loose = sorted(f for f in files if not any(r.fullmatch(f) for r in patterns.values()))
    unused = [p for p, r in patterns.items() if not any(r.fullmatch(f) for f in files)]
    return loose, unused


def test_install_listing_is_the_installed_tree(tmp_path):
    prefix = tmp_path / "prefix"
    p = subprocess.run(["cmake", "--install", BUILD, "--prefix", str(prefix)], capture_output=True, text=True)
    assert p.returncode == 0, p.stdout + p.stderr
    files = [os.path.relpath(os.path.join(d, f), prefix) for d, _, fs in os.walk(prefix) for f in fs]
    assert covered(files, [words[0] for words in listing("installed")]) == ([], [])


def test_package_listing_is_the_packages(tmp_path):
    deb = os.environ.get("RLLOAD_DEB_BUILD")
    if not deb:
        pytest.skip("RLLOAD_DEB_BUILD names no package build (make check sets it after make deb)")
    cache = dict(re.findall(r"^(\w+):\w+=(.*)$", open(os.path.join(deb, "CMakeCache.txt")).read(), re.M))
    arch = cache["CMAKE_INSTALL_LIBDIR"].split("/", 1)[1]
    debver = f'{cache["CMAKE_PROJECT_VERSION"]}-{cache["RLLOAD_DEB_REVISION"]}'
    rows = {words[0]: [w.rstrip(",") for w in words[1:]] for words in listing("packages")}
    made = {f.split("_")[0]: f for f in os.listdir(deb) if f.endswith(".deb")}
    assert set(rows) == set(made)
    for package, paths in rows.items():
        assert f"_{debver}_" in made[package]
        listed = subprocess.run(["dpkg-deb", "-c", os.path.join(deb, made[package])], capture_output=True, text=True,
                                check=True).stdout.splitlines()
        # Every package has its own documents and lintian's notes, which the README leaves out.
        files = [line.split()[5][1:] for line in listed if not line.startswith("d")]
        files = [f for f in files if not f.startswith((f"/usr/share/doc/{package}/", "/usr/share/lintian/"))]
        assert covered(files, paths, arch) == ([], []), package


# What each recipe must give, from the recording itself: test_recipe_NAME checks recipe NAME.

def sample():
    return rlload.open(os.path.join(ROOT, "demo", "sample.rl"))


def in_force(rec, item):
    """The value of status item (a field name) in force at each data row."""
    st = rec.status
    at = np.searchsorted(st["row"], np.arange(rec.nrow), side="right") - 1
    return st[item][np.maximum(at, 0)]


def close(a, b):
    # Six significant digits: the text's rounding is at most half a unit of the sixth.
    return np.allclose(a, b, rtol=5e-6, atol=0)


def test_recipe_textfile(scratch):
    rec, got = sample(), run_recipe("textfile", scratch)["sweeps"]
    temp = in_force(rec, "temp")
    assert len(got) == rec.nsweeps
    for k, s in enumerate(got, 1):
        rows = rec.data(sweep=k)
        start = rec.sweeps[k - 1]
        assert s.shape == (rows.shape[0], 1 + len(rec.columns))
        assert close(s[:, 1:], rows)
        assert close(s[:, 0], temp[start:start + rows.shape[0]])


def test_recipe_table(scratch):
    got = run_recipe("table", scratch)["table"]
    assert close(got, rlload.open(os.path.join(scratch, "copy,510")).data())
    assert close(got, sample().data())


def test_recipe_savetext(scratch):
    rec, got = sample(), run_recipe("savetext", scratch)["sweeps"]
    assert len(got) == rec.nsweeps
    sdrow = -(-rec.header.nsd // (len(rec.header.columns) - 1))
    bounds = list(rec.sweeps) + [rec.nrow]
    for k, s in enumerate(got, 1):
        rows = rec.data(sweep=k)
        # Every data row of the sweep in order, and beside them the rows of its blocks after
        # their marker rows, whose first column the export cannot tell from data.
        blocks_in = np.count_nonzero((rec.status["row"] >= bounds[k - 1]) & (rec.status["row"] < bounds[k]))
        assert s.shape == (rows.shape[0] + blocks_in * (sdrow - 1), len(rec.columns))
        i = 0
        for line in s:
            if i < rows.shape[0] and close(line, rows[i]):
                i += 1
        assert i == rows.shape[0]


def test_recipe_sdlist(scratch, tmp_path, recordings):
    rec, sd = sample(), run_recipe("sdlist", scratch)["sd"]
    st = rec.status
    items = [n for n in st.dtype.names if n not in ("row", "xcol", "marker")]
    assert sd.shape == (len(st), 3 + len(items))
    assert (sd[:, 0] == st["row"]).all() and (sd[:, 1] == st["xcol"]).all()
    assert close(sd[:, 2], st["marker"])
    assert close(sd[:, 3:], np.array([st[n] for n in items]).T)
    # A marker that names no x column (exactly 1e20): the recipe's NaN in place of the two.
    shutil.copy(recordings["blocks"], tmp_path / "blocks.rl")
    assert cli("blocks.rl", "-sdfile", "sample.sd", cwd=tmp_path)[0] == 0
    sd = run_recipe("sdlist", tmp_path)["sd"]
    st = rlload.open(recordings["blocks"]).status
    undecoded = (st["xcol"] == 0) & (st["marker"] == np.float32(1e20))
    assert undecoded.any() and not undecoded.all()
    assert np.isnan(sd[undecoded, 1:3]).all()
    assert (sd[~undecoded, 1] == st["xcol"][~undecoded]).all()
    assert (sd[:, 0] == st["row"]).all()
    assert close(sd[:, 3:], np.array([st[n] for n in st.dtype.names[3:]]).T)


def test_recipe_header(scratch):
    assert tuple(run_recipe("header", scratch)["lines"]) == sample().header.lines


def test_recipe_csv(scratch):
    rec, got = sample(), run_recipe("csv", scratch)
    names = [f"S{s}C{c}" for s in range(1, rec.nsweeps + 1) for c in range(1, len(rec.columns) + 1)]
    assert got["names"] == names
    assert got["longnames"] == rec.columns * rec.nsweeps
    assert got["kinds"] == [1 if c == 1 else 2 for s in range(rec.nsweeps) for c in range(1, len(rec.columns) + 1)]
    values = got["values"]
    for j, name in enumerate(names):
        s, c = map(int, name[1:].split("C"))
        want = rec.data(c, sweep=s)
        # Nine digits give every binary32 back exactly; the shorter sweep's column ends empty.
        assert (values[: len(want), j].astype(np.float32) == want).all()
        assert np.isnan(values[len(want):, j]).all()
    # The info worksheet: a long name of five lines, quoted in the file.
    info = run_recipe("csv", scratch, recipes()["csv"].replace("sheets/data.csv", "sheets/info.csv"))
    assert info["names"][:2] == ["INFO", "Sweep"]
    assert info["longnames"][0] == "nsweeps\nncols\nnsd\nnpoints\nversion"
    assert info["values"][:, 0].tolist() == [rec.nsweeps, len(rec.columns), rec.header.nsd, rec.nrow, 2]


def test_recipe_hostlog(scratch):
    got = run_recipe("hostlog", scratch)
    assert set(got["kind"]) == {"CMD", "ADDR", "DONE"}
    assert got["text"][0] == 'type "KW_DLL: sample.rl -origin -wks data -wksinfo info -wksnotes notes"'
    assert any("nsweeps\nncols\nnsd\nnpoints\nversion" in t for t in got["text"])
    # Every dataset the host answered holds no more values in its dump than the log says it
    # has rows, and a column of the data worksheet is filled whole.
    assert len(got["datasets"]) == len(got["rows"]) > 0
    for name, n in zip(got["datasets"], got["rows"]):
        assert n >= 0, name
        wks, col = re.sub(r"@\d+$", "", name.strip('"')).split("_", 1)
        with open(scratch / "sheets" / f"{wks}.csv", encoding="latin-1", newline="") as f:
            rows = list(csv.reader(f))
        j = [c.lower() for c in rows[0]].index(col.lower())
        filled = sum(1 for r in rows[3:] if r[j] != "")
        assert filled == n if wks == "data" else filled <= n, name

