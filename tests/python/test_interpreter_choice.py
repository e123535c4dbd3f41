"""CMake builds the module for the interpreter that will import it, with that
interpreter's own headers, however often the interpreter is changed."""

import json
import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
DEBIAN = "/usr/bin/python3"

pytestmark = pytest.mark.skipif(shutil.which("cmake") is None or not os.path.exists(DEBIAN),
                                reason="needs cmake and Debian's python3")


def include_of(interpreter):
    done = subprocess.run([str(interpreter), "-c",
                           "import sysconfig; print(sysconfig.get_path('include'))"],
                          capture_output=True, text=True, check=True)
    return done.stdout.strip()


@pytest.fixture(scope="module")
def twin(tmp_path_factory):
    """A second interpreter of this Python's version with headers of its own,
    as a pyenv or conda Python beside Debian's is: this Python under another
    home, with a copy of the headers there."""
    home = tmp_path_factory.mktemp("twin")
    include = Path(sysconfig.get_path("include"))
    shutil.copytree(include, home / "include" / include.name)
    stdlib = Path(sysconfig.get_path("stdlib"))
    (home / "lib").mkdir()
    (home / "lib" / stdlib.name).symlink_to(stdlib)
    interpreter = home / "bin" / "python3"
    interpreter.parent.mkdir()
    interpreter.write_text(
        f'#!/bin/sh\nPYTHONHOME={home} exec {os.path.realpath(sys.executable)} "$@"\n')
    interpreter.chmod(0o755)
    assert include_of(interpreter) == str(home / "include" / include.name)
    return interpreter


def cmake(tree, *options, path_first=None):
    """Configures the project without the window, tests and benchmarks in tree."""
    env = dict(os.environ)
    if path_first is not None:
        env["PATH"] = f"{path_first}:{env['PATH']}"
    args = ["cmake", "-S", str(SOURCE), "-B", str(tree), "-DSOCIETY_BUILD_UI=OFF",
            "-DSOCIETY_BUILD_TESTS=OFF", "-DSOCIETY_BUILD_BENCH=OFF",
            "-DCMAKE_DISABLE_FIND_PACKAGE_MPI=ON", *options]
    return subprocess.run(args, capture_output=True, text=True, env=env, check=False)


def configure(tree, interpreter=None, path_first=None):
    """Configures the project in tree for the module; returns the interpreter
    it chose and the include folders of the module's compile."""
    options = ["-DSOCIETY_PYTHON_REQUIRED=ON"]
    if interpreter is not None:
        options.append(f"-DPython3_EXECUTABLE={interpreter}")
    done = cmake(tree, *options, path_first=path_first)
    assert done.returncode == 0, done.stdout + done.stderr
    cache = dict(line.split("=", 1) for line in (tree / "CMakeCache.txt").read_text().splitlines()
                 if "=" in line and not line.startswith(("//", "#")))
    # the interpreter FindPython settled on
    chosen = cache.get("_Python3_EXECUTABLE:INTERNAL")
    commands = json.loads((tree / "compile_commands.json").read_text())
    # any of the module's compiles (in a unity build, its sources are compiled together)
    module = next(c["command"] for c in commands
                  if "/society_python_core.dir/" in c["command"])
    words = module.split()
    includes = {w[2:] for w in words if w.startswith("-I")}
    includes |= {words[i + 1] for i, w in enumerate(words[:-1]) if w == "-isystem"}
    return chosen, includes


# Each case configures one tree in turn for each interpreter named ("default":
# no -DPython3_EXECUTABLE), with the twin first on PATH, and names the
# interpreter each configure must build for.
CASES = {
    "Debian's python3 by default, not the first on PATH": [("default", DEBIAN)],
    "another interpreter, then back to Debian's": [(DEBIAN, DEBIAN), ("twin", "twin"),
                                                   (DEBIAN, DEBIAN)],
    "the default kept on reconfiguring": [("twin", "twin"), ("default", "twin")],
}


@pytest.mark.parametrize("steps", CASES.values(), ids=CASES.keys())
def test_the_module_gets_the_headers_of_the_interpreter_it_is_built_for(steps, twin, tmp_path):
    names = {"twin": str(twin), DEBIAN: DEBIAN, "default": None}
    for given, want in steps:
        want = names[want]
        chosen, includes = configure(tmp_path / "tree", names[given], path_first=twin.parent)
        assert chosen == want
        assert include_of(want) in includes
        other = include_of(DEBIAN if want == str(twin) else twin)
        assert other not in includes


# What a build that must make the module (the wheel's) says when it cannot.
FAILURES = {
    "no pybind11": (["-DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON"],
                    "needs pybind11 (pybind11-dev)"),
    "no such interpreter": (["-DPython3_EXECUTABLE=/nonexistent/python3"],
                            "needs /nonexistent/python3 and its development files"),
    "another interpreter's headers": ([f"-DPython3_EXECUTABLE={DEBIAN}",
                                       "-DPython3_INCLUDE_DIR={twin_include}"],
                                      f"are not those of {DEBIAN}"),
}


@pytest.mark.parametrize("options, says", FAILURES.values(), ids=FAILURES.keys())
def test_a_module_that_cannot_be_built_is_an_error_where_it_is_required(options, says, twin,
                                                                          tmp_path):
    options = [o.format(twin_include=include_of(twin)) for o in options]
    done = cmake(tmp_path, "-DSOCIETY_PYTHON_REQUIRED=ON", *options)
    assert done.returncode != 0
    assert "artificial_society (Python) cannot be built: " in done.stderr
    assert says in " ".join(done.stderr.split()), done.stderr


def test_any_other_build_goes_on_without_the_module(tmp_path):
    done = cmake(tmp_path, "-DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON")
    assert done.returncode == 0, done.stderr
    assert "artificial_society (Python) is not built: needs pybind11" in done.stdout
    commands = json.loads((tmp_path / "compile_commands.json").read_text())
    assert commands and not any(c["file"].endswith("SocietyModule.cpp") for c in commands)
