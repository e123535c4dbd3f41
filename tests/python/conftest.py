"""What the tests of the Python module share: society-run itself, to compare with."""

import os
import subprocess

import pytest

SOCIETY_RUN = os.environ.get("SOCIETY_RUN_PROGRAM", "build/release/app/society-run")


def society_run(*args, cwd=None):
    """society-run's standard output, with the given arguments; it must succeed."""
    done = subprocess.run([SOCIETY_RUN, *map(str, args)], capture_output=True, cwd=cwd,
                          env={**os.environ, "LC_ALL": "C"}, check=False)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout.decode()


@pytest.fixture
def society_run_csv(tmp_path):
    """society-run's table of the given arguments, as text."""
    def make(*args):
        path = tmp_path / "reference.csv"
        society_run(*args, "--csv", path)
        text = path.read_text()
        path.unlink()
        (tmp_path / "reference.csv.json").unlink(missing_ok=True)
        return text
    return make
