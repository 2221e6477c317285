"""The Python sessions of docs/python.md and the README, run as doctests
from the source tree, as a reader would type them there: every ``` block
whose first line is a >>> prompt. Each must begin with its own import, so
that it runs alone, in a fresh interpreter's namespace, and none may use a
deprecated form."""
import doctest
import os
import pathlib
import re
import sys
import warnings

import pytest

SOURCE = pathlib.Path(os.environ.get("MARVOT_SOURCE", pathlib.Path(__file__).parents[2]))
if os.environ.get("MARVOT_TEST_INSTALLED") != "1":
    sys.path.insert(0, str(SOURCE / "python"))
DOCUMENTS = ("docs/python.md", "README.md")
# A fenced block: its opening line, then everything up to the closing fence.
_BLOCK = re.compile(r"^```[^\n]*\n(.*?)^```", re.MULTILINE | re.DOTALL)


def sessions(document):
    """(line, text) of each block of `document` that is a Python session."""
    text = (SOURCE / document).read_text(encoding="utf-8")
    for match in _BLOCK.finditer(text):
        block = match.group(1)
        if block.startswith(">>> "):
            yield text.count("\n", 0, match.start(1)) + 1, block


CASES = [pytest.param(document, line, block, id=f"{document}:{line}")
         for document in DOCUMENTS for line, block in sessions(document)]


def test_every_document_has_sessions():
    found = {document for document, _, _ in (case.values for case in CASES)}
    assert found == set(DOCUMENTS)


@pytest.mark.parametrize("document, line, block", CASES)
def test_session_runs_as_written(document, line, block, monkeypatch):
    assert re.match(r">>> import marvot\b", block), "a session begins with its import"
    monkeypatch.chdir(SOURCE)
    test = doctest.DocTestParser().get_doctest(block, {}, f"{document}:{line}", document, line)
    output = []
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    with warnings.catch_warnings():
        # What the documents show is the current form of each call.
        warnings.simplefilter("error", DeprecationWarning)
        result = runner.run(test, out=output.append)
    assert result.failed == 0, "".join(output)
    assert result.attempted > 1
