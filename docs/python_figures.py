"""Makes the figures of docs/python.md from the document's own examples.

    PYTHONPATH=build/release/python python3 docs/python_figures.py FOLDER

runs every ```python block of docs/python.md in order, in one namespace, in a
temporary folder (the examples write their files there), and copies the
figures the document shows (figures/NAME.png) into FOLDER. The seeds are fixed
in the examples, so the same matplotlib makes the same files.
"""

import contextlib
import os
import pathlib
import re
import shutil
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")

DOCUMENT = pathlib.Path(__file__).resolve().parent / "python.md"


def main(arguments):
    if len(arguments) != 1:
        sys.stderr.write("usage: python_figures.py FOLDER\n")
        return 2
    out = pathlib.Path(arguments[0]).resolve()
    out.mkdir(parents=True, exist_ok=True)
    text = DOCUMENT.read_text(encoding="utf-8")
    shown = re.findall(r"\]\(figures/([\w.-]+\.png)\)", text)
    here = os.getcwd()
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        try:
            namespace = {"__name__": "__docs__"}
            for block in re.finditer(r"^```python\n(.*?)^```\n", text, re.MULTILINE | re.DOTALL):
                line = text.count("\n", 0, block.start()) + 1
                code = compile(block.group(1), f"{DOCUMENT}:{line}", "exec")
                # the examples print what the document shows; here that is noise
                with open(os.devnull, "w", encoding="utf-8") as quiet, \
                        contextlib.redirect_stdout(quiet):
                    exec(code, namespace)  # noqa: S102
            for name in shown:
                shutil.copyfile(name, out / name)
        finally:
            os.chdir(here)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
