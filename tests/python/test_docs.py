"""docs/python.md runs as written: its Python examples, in order, in one namespace,
through the script that makes the document's figures (docs/python_figures.py).

Where an example is followed directly by a ```text block, that block is what the
example prints, and must stay so.
"""

import importlib.util
import pathlib

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "docs" / "python_figures.py"
_spec = importlib.util.spec_from_file_location("python_figures", SCRIPT)
figures = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(figures)


def test_the_blocks_are_found_with_what_they_print():
    text = ("intro\n```python\nprint(1)\n```\n\n```text\n1\n```\n"
            "```sh\nls\n```\n```python\nx = 2\n```\nbetween\n```text\nnot its output\n```\n")
    assert figures.examples(text) == [(2, "print(1)\n", "1\n"), (12, "x = 2\n", None)]


def test_a_block_that_prints_otherwise_than_its_text_block_is_an_error(tmp_path):
    document = tmp_path / "d.md"
    document.write_text("```python\nprint(1)\n```\n```text\n2\n```\n", encoding="utf-8")
    with pytest.raises(AssertionError, match="the block at line 1 prints otherwise"):
        figures.run_document(tmp_path / "out", document)


def test_the_document_runs_as_written_and_makes_the_figures_it_shows(tmp_path):
    made = figures.run_document(tmp_path)
    assert made
    assert made == figures.shown_figures(figures.DOCUMENT.read_text(encoding="utf-8"))
    for name in made:
        assert (tmp_path / name).stat().st_size > 0, name


if __name__ == "__main__":
    raise SystemExit(pytest.main([__file__, "-q"]))
