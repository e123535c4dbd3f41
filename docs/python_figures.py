"""Makes the figures of docs/python.md from the document's own examples.

    PYTHONPATH=build/release/python python3 docs/python_figures.py FOLDER

runs every ```python block of docs/python.md in order, in one namespace, in a
temporary folder (the examples write their files there), checks that a block
followed directly by a ```text block prints that text, and copies the figures
the document shows (figures/NAME.png) into FOLDER. The seeds are fixed in the
examples, so the same matplotlib makes the same files.
tests/python/test_docs.py runs the document through run_document too.
"""

import contextlib
import io
import os
import pathlib
import re
import shutil
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")

DOCUMENT = pathlib.Path(__file__).resolve().parent / "python.md"

# A fenced block: its language and its text.
FENCE = re.compile(r"^```(\w*)\n(.*?)^```\n", re.MULTILINE | re.DOTALL)


def examples(text):
    """The document's Python blocks: the line each starts on, its code, and the
    text block right after it (or None)."""
    blocks = [(m.group(1), m.group(2), m.start(), m.end()) for m in FENCE.finditer(text)]
    found = []
    for i, (language, code, _, end) in enumerate(blocks):
        if language != "python":
            continue
        printed = None
        if i + 1 < len(blocks) and blocks[i + 1][0] == "text" and \
                not text[end:blocks[i + 1][2]].strip():
            printed = blocks[i + 1][1]
        line = text.count("\n", 0, blocks[i][2]) + 1
        found.append((line, code, printed))
    return found


def shown_figures(text):
    """The names of the figures the document shows (figures/NAME.png)."""
    return re.findall(r"\]\(figures/([\w.-]+\.png)\)", text)


def run_document(out, document=DOCUMENT):
    """Runs the document's examples in a temporary folder, checks what they
    print, and copies the figures it shows into out; returns their names."""
    out = pathlib.Path(out).resolve()
    out.mkdir(parents=True, exist_ok=True)
    text = document.read_text(encoding="utf-8")
    blocks = examples(text)
    if not blocks:
        raise RuntimeError(f"no ```python block in {document}")
    shown = shown_figures(text)
    here = os.getcwd()
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        try:
            namespace = {"__name__": "__docs__"}
            for line, code, printed in blocks:
                said = io.StringIO()
                with contextlib.redirect_stdout(said):
                    exec(compile(code, f"{document}:{line}", "exec"), namespace)  # noqa: S102
                if printed is not None and said.getvalue() != printed:
                    raise AssertionError(f"the block at line {line} prints otherwise:\n"
                                         f"{said.getvalue()}")
            for name in shown:
                shutil.copyfile(name, out / name)
        finally:
            os.chdir(here)
    return shown


def main(arguments):
    if len(arguments) != 1:
        sys.stderr.write("usage: python_figures.py FOLDER\n")
        return 2
    run_document(arguments[0])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
