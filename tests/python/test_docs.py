"""docs/python.md runs as written: its Python examples, in order, in one namespace.

Where an example is followed directly by a ```text block, that block is what the
example prints, and must stay so.
"""

import contextlib
import io
import pathlib
import re

import matplotlib
import pytest

matplotlib.use("Agg")

DOCUMENT = pathlib.Path(__file__).resolve().parents[2] / "docs" / "python.md"

# A fenced block: its language and its text.
FENCE = re.compile(r"^```(\w*)\n(.*?)^```\n", re.MULTILINE | re.DOTALL)


def examples(text):
    """The document's Python blocks, each with the text block right after it (or None)."""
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


def test_the_blocks_are_found_with_what_they_print():
    text = ("intro\n```python\nprint(1)\n```\n\n```text\n1\n```\n"
            "```sh\nls\n```\n```python\nx = 2\n```\nbetween\n```text\nnot its output\n```\n")
    assert examples(text) == [(2, "print(1)\n", "1\n"), (12, "x = 2\n", None)]


def test_the_document_runs_as_written(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    blocks = examples(DOCUMENT.read_text(encoding="utf-8"))
    assert blocks, f"no ```python block in {DOCUMENT}"
    namespace = {"__name__": "__docs__"}
    for line, code, printed in blocks:
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            exec(compile(code, f"{DOCUMENT}:{line}", "exec"), namespace)  # noqa: S102
        if printed is not None:
            assert out.getvalue() == printed, f"the block at line {line} prints otherwise"
    # the figures the document shows are the ones its examples make
    shown = re.findall(r"\]\(figures/([\w.-]+\.png)\)", DOCUMENT.read_text(encoding="utf-8"))
    assert shown
    for name in shown:
        assert (tmp_path / name).stat().st_size > 0, name


if __name__ == "__main__":
    raise SystemExit(pytest.main([__file__, "-q"]))
