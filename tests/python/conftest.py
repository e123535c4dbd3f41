"""What the tests of the Python module share: society-run itself, to compare with; a
reporter; a Ctrl-C as a run finishes."""

import _thread
import io
import os
import signal
import subprocess

import numpy as np
import pandas as pd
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


def same_table(frame, text):
    """Whether the frame holds exactly the rows and values of society-run's table."""
    # the table's 17 digits read back to the same doubles
    reference = pd.read_csv(io.StringIO(text), keep_default_na=False,
                            float_precision="round_trip")
    assert list(frame.columns) == list(reference.columns)
    assert len(frame) == len(reference)
    for column in reference.columns:
        got, want = frame[column], reference[column]
        if column == "frozen":
            want = want.replace("", pd.NA).astype("Int64")
            assert got.astype(object).equals(want.astype(object)), column
        elif isinstance(got.dtype, pd.CategoricalDtype):
            assert list(got.astype(str)) == list(want.astype(str)), column
        else:
            assert np.array_equal(got.to_numpy(), want.to_numpy()), column


def args_of(settings):
    args = []
    for keyword, value in settings.items():
        values = value if isinstance(value, list) else [value]
        args += ["--" + keyword, ",".join(repr(v) if isinstance(v, float) else str(v)
                                          for v in values)]
    return args


def settled(state):
    """A reporter: the share of agents whose trait 1 equals that of all 4 nearest neighbours.

    It is here, in a module of its own, so that other processes (a process pool's, mpirun's,
    a Dask cluster's) find it by its name."""
    lattice = state.lattice
    same = np.ones(lattice.shape, dtype=bool)
    for shift, axis in ((1, 0), (-1, 0), (1, 1), (-1, 1)):
        same &= lattice == np.roll(lattice, shift, axis=axis)
    return same.mean()


@pytest.fixture(autouse=True)
def ctrl_c_raises():
    """Ctrl-C raises KeyboardInterrupt in every test, as at an interactive prompt, also where the
    tests were started with SIGINT ignored (a shell without job control ignores it in what it
    starts in the background, and Python then leaves it ignored)."""
    if signal.getsignal(signal.SIGINT) is not signal.SIG_IGN:
        yield
        return
    signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)


def interrupt_after(monkeypatch, soc, finished):
    """Makes the module's progress bar send Ctrl-C as it shows the given finished run."""
    class Interrupting:
        def __call__(self, done, total):
            if done >= finished:
                _thread.interrupt_main()

        def close(self):
            pass

    monkeypatch.setattr(soc, "_Progress", Interrupting)
