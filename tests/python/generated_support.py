"""Shared by the test_generated_*, test_workbook_* and test_service_* modules (no tests of
their own): a child interpreter whose managed calls are journaled, the journal reader it
uses, the wrapper library's request journal, and small test files."""
import ctypes
import json
import os
import tempfile

from support import child_env, outcome, run_python

HERE = os.path.dirname(os.path.abspath(__file__))
WORKBOOK_CLASS = "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_VellumWo_AB11F15D"
WB = "WrpCs_VellumWo_AB11F15D."  # prefix of the workbook's journal lines


class ChildJournal(object):
    """Reads the managed journal of this process as it grows."""

    def __init__(self):
        self.path = os.environ["SVSTUB_MANAGED_JOURNAL"]
        self.pos = 0

    def since(self):
        """Lines appended since the previous call."""
        with open(self.path) as f:
            f.seek(self.pos)
            text = f.read()
            self.pos = f.tell()
        return text.splitlines()

    def calls(self, fn, *args, **kwargs):
        """(outcome of fn, journal lines of the workbook class written during the call)."""
        self.since()
        result = outcome(fn, *args, **kwargs)
        return result, [line for line in self.since() if line.startswith(WB)]


_CHILD = r"""
import io, json, os, sys
sys.path.insert(0, %r)
from generated_support import ChildJournal
from support import outcome
import orlask.sheetvellum as sv
journal = ChildJournal()
out = {}
%s
print(json.dumps(out))
"""


def run_child(body, **switches):
    """Runs `body` in a fresh interpreter with the managed journal on; the body fills the
    dict `out`, which comes back decoded."""
    fd, path = tempfile.mkstemp(prefix="svjournal")
    os.close(fd)
    try:
        env = child_env(SVSTUB_MANAGED_JOURNAL=path, **switches)
        status, stdout, stderr = run_python(_CHILD % (HERE, body), env)
    finally:
        os.unlink(path)
    if status != 0 or not stdout.strip():
        raise AssertionError("child failed (%s): %s" % (status, stderr))
    return json.loads(stdout.strip().splitlines()[-1])


def entry(line):
    """The entry point named by a workbook journal line."""
    return line.split(" ", 1)[0][len(WB):]


def write_temp(test, suffix, data):
    """A temporary file holding `data` (bytes), removed after the test."""
    fd, path = tempfile.mkstemp(suffix=suffix)
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    test.addCleanup(os.unlink, path)
    return path


def request_journal(test):
    """An empty file for the wrapper library's request journal (SVSTUB_WRAP_JOURNAL),
    removed after the test."""
    fd, path = tempfile.mkstemp(prefix="svwrap")
    os.close(fd)
    test.addCleanup(os.unlink, path)
    return path


def requests(journal_path, cls):
    """The entry points requested for one managed class, in order."""
    with open(journal_path) as f:
        lines = [l.split() for l in f if l.startswith("create_delegate ")]
    return [l[3] for l in lines if l[2] == cls]


CSV = b"name,qty\nbolt,3\nnut,5\n"

_HANDLE_OFFSET = object.__basicsize__


def take_handle(wrapper):
    """Takes the managed handle out of a wrapper (which then holds none): the caller owns it."""
    slot = ctypes.c_void_p.from_address(id(wrapper) + _HANDLE_OFFSET)
    handle = slot.value
    slot.value = None
    return handle


def collect_managed_garbage(cell_bytes=1 << 20, exports=150):
    """Large managed garbage, so that the runtime's collector runs (with the defaults, full
    collections included)."""
    import orlask.sheetvellum as sv

    wb = sv.VellumWorkbook()
    wb.import_excel_file_from_json(json.dumps({"sheets": [{"name": "S", "rows": [["x" * cell_bytes]]}]}))
    for _ in range(exports):
        wb.export_to_json()
