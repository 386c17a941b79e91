"""The main job: a workbook through orlask.sheetvellum and .NET.

Imports FILE (default: samples/sample.csv) with VellumWorkbook().import_excel_file, prints
its JSON for the browser control, applies one cell update, and saves the workbook as xlsx,
html and pdf into an output folder. Run it through scripts/demo (which builds first) or
`scripts/python 3.X scripts/demo.py`. Failures are one line on stderr and exit status 1;
Ctrl-C ends it with the line "interrupted" and exit status 130. Runs on CPython 3.6 and
later.
"""
import signal

# Run as a script, SIGINT is held (blocked) until main() can report it: a Ctrl-C during the
# imports and definitions below would end the demo with a traceback. scripts/demo starts the
# interpreter with it blocked already, which covers the interpreter's startup as well.
if __name__ == "__main__":
    signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT])

import argparse
import io
import json
import os
import re
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_FILE = os.path.join(ROOT, "samples", "sample.csv")
DEFAULT_OUT = os.path.join(ROOT, "build", "demo-out")
OUT_ENV = "SHEETVELLUM_DEMO_OUT"
WRAPPED_ENV = "SHEETVELLUM_DEMO_WRAPPED"   # set by scripts/demo, which reports Ctrl-C itself
MAX_ROWS = 30       # rows printed per sheet unless --full
MAX_DATA = 48       # characters of base64 picture/object data printed unless --full

_PROXY_ERROR = re.compile(r"Proxy error\(([^)]*)\): (.*)", re.S)


class DemoError(Exception):
    """A failure reported to the user as one line."""


def one_line(text):
    return " ".join(str(text).split())


def describe(exc):
    """One line for a failure of the module or of the file system."""
    if isinstance(exc, RuntimeError):
        m = _PROXY_ERROR.match(str(exc))
        if m:
            # The .NET message says what is wrong; its exception type only when it is empty.
            return one_line(m.group(2)) or m.group(1).rsplit(".", 1)[-1]
    if isinstance(exc, OSError) and exc.strerror:
        return exc.strerror
    return one_line(exc)


def held(call, *args):
    """call(*args) with SIGINT blocked in this thread. The .NET runtime starts its threads
    (at the module's import, and later from inside calls) with the mask of the thread that
    starts them: so none of them ever takes SIGINT, which stays this thread's alone, and one
    that comes during the call is raised as KeyboardInterrupt once it returns. Once the
    work is done, with this thread blocking it too, a late one stays pending and the demo
    ends normally."""
    mask = signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT])
    try:
        return call(*args)
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, mask)


def attempt(what, call, *args):
    try:
        return held(call, *args)
    except (RuntimeError, OSError) as e:
        raise DemoError("%s: %s" % (what, describe(e)))


def import_module():
    import orlask.sheetvellum as sv
    return sv


# One JSON value at an index of a text: (value, index after it); the scanner under it
# raises StopIteration where no value starts.
_decode = json.JSONDecoder().raw_decode
_scan = json.JSONDecoder().scan_once
_SPACE = re.compile(r"[ \t\n\r]*")
# A list that holds no list or map (numbers, literals and strings only).
_FLAT_LIST = re.compile(r'\[[^\[\]{}"]*(?:"[^"\\]*(?:\\.[^"\\]*)*"[^\[\]{}"]*)*\]')
# A list of numbers only, as the library writes a row of numbers.
_NUMBER_ROW = re.compile(r"\[-?[0-9][-+.eE0-9]*(?:,-?[0-9][-+.eE0-9]*)*\]")


class JsonText(object):
    """A JSON text read in place, one value at a time: what is not needed is stepped over
    without being built, so that a large workbook's JSON is never held twice. Malformed
    text raises ValueError (or IndexError at its end)."""
    __slots__ = ("text", "pos", "spans")

    def __init__(self, text):
        self.text = text
        self.pos = 0
        # Lists and maps of plain values already read through: their start -> (end,
        # number of items), so that a later reading can step over the rest in one jump.
        self.spans = {}

    def peek(self):
        """The next character after any whitespace, which is stepped over."""
        text, pos = self.text, self.pos
        if text[pos] in " \t\n\r":
            pos = self.pos = _SPACE.match(text, pos).end()
        return text[pos]

    def value(self):
        """The next value, built."""
        self.peek()
        value, self.pos = _decode(self.text, self.pos)
        return value

    def skip(self):
        """Steps over the next value without building it (a flat list in one match)."""
        c = self.peek()
        if c == "[":
            m = _FLAT_LIST.match(self.text, self.pos)
            if m:
                self.pos = m.end()
                return
            for _ in self.items():
                self.skip()
        elif c == "{":
            for _ in self.members():
                self.skip()
        else:
            self.value()

    def skip_counting(self):
        """skip(), keeping the span of a list, or of a map of plain values. The items are
        stepped over in a tight loop: a sheet's map of formulas can be as long as its rows."""
        c = self.peek()
        if c not in "[{":
            self.value()
            return
        text, scan, start, after = self.text, _scan, self.pos, self._after
        close = "]" if c == "[" else "}"
        pos, count, plain = after(start + 1), 0, True
        if text[pos] == close:
            pos += 1
        else:
            while True:
                if close == "}":
                    pos = scan(text, pos)[1]
                    if text[pos] != ":":
                        pos = after(pos)
                        if text[pos] != ":":
                            raise ValueError("expected ':' at %d" % pos)
                    pos += 1
                    if text[pos] in " \t\n\r":
                        pos = after(pos)
                if text[pos] in "[{":
                    plain = False
                    self.pos = pos
                    self.skip()
                    pos = self.pos
                else:
                    pos = scan(text, pos)[1]
                count += 1
                c = text[pos]
                if c in " \t\n\r":
                    pos = after(pos)
                    c = text[pos]
                pos += 1
                if c == close:
                    break
                if c != ",":
                    raise ValueError("expected ',' or %r at %d" % (close, pos - 1))
                if text[pos] in " \t\n\r":
                    pos = after(pos)
        self.pos = pos
        if plain or close == "]":
            self.spans[start] = (pos, count)

    def _after(self, pos):
        """`pos`, or the index after the whitespace there."""
        if self.text[pos] in " \t\n\r":
            return _SPACE.match(self.text, pos).end()
        return pos

    def _open(self, bracket, close):
        if self.peek() != bracket:
            raise ValueError("expected %r at %d" % (bracket, self.pos))
        self.pos += 1
        if self.peek() == close:
            self.pos += 1
            return False
        return True

    def _more(self, close):
        c = self.peek()
        self.pos += 1
        if c == ",":
            return True
        if c != close:
            raise ValueError("expected ',' or %r at %d" % (close, self.pos - 1))
        return False

    def items(self):
        """Steps into the list that follows: yields once per item, which the caller must
        then read (value, skip or its own reading)."""
        more = self._open("[", "]")
        while more:
            yield
            more = self._more("]")

    def members(self):
        """Steps into the map that follows: yields each key, whose value the caller must
        then read."""
        more = self._open("{", "}")
        while more:
            key = self.value()
            if self.peek() != ":":
                raise ValueError("expected ':' at %d" % self.pos)
            self.pos += 1
            yield key
            more = self._more("}")


def format_json(doc, full, ascii_only=False, indent=""):
    """The value that `doc` reads next as indented JSON that keeps each row (a list of
    plain values) on one line; without `full`, long sheets, long maps of cells or formulas
    and long base64 data are cut, the cut said in place, and what is cut is stepped over
    unread."""
    c = doc.peek()
    if c == "{":
        return _format_map(doc, full, ascii_only, indent)
    if c == "[":
        return _format_list(doc, full, ascii_only, indent)
    return json.dumps(doc.value(), ensure_ascii=ascii_only)


def _format_map(doc, full, ascii_only, indent, whole=False):
    # A map holding only plain values is cut after MAX_ROWS entries; one holding a list or
    # map is printed whole (`whole`: known to hold one, read again from its start).
    start, inner = doc.pos, indent + "  "
    span = doc.spans.get(start)
    items, count, nested, cutting = [], 0, whole, False
    for key in doc.members():
        count += 1
        if not nested and doc.peek() in "[{":
            nested = True
            if cutting:
                doc.pos = start
                return _format_map(doc, full, ascii_only, indent, whole=True)
        if count > MAX_ROWS and not (full or nested):
            cutting = True
            if span:
                doc.pos, count = span
                break
            doc.skip()
            continue
        if key in ("data", "svg") and not full and doc.peek() == '"':
            item = doc.value()
            if len(item) > MAX_DATA:
                item = item[:MAX_DATA] + "... (%d characters)" % len(item)
            text = json.dumps(item, ensure_ascii=ascii_only)
        else:
            text = format_json(doc, full, ascii_only, inner)
        items.append("%s%s: %s" % (inner, json.dumps(key, ensure_ascii=ascii_only), text))
    if not count:
        return "{}"
    if cutting:
        items.append("%s... %d more (--full prints them)" % (inner, count - MAX_ROWS))
    return "{\n%s\n%s}" % (",\n".join(items), indent)


def _format_list(doc, full, ascii_only, indent):
    # A list of plain values is one line; one holding a list or map has a line per item,
    # cut after MAX_ROWS items.
    inner = indent + "  "
    span = doc.spans.get(doc.pos)
    lines, values, count = [], [], 0
    for _ in doc.items():
        count += 1
        shown = full or count <= MAX_ROWS
        if doc.peek() in "[{":
            values = None
            if shown:
                lines.append(inner + format_json(doc, full, ascii_only, inner))
            elif span:
                doc.pos, count = span
                break
            else:
                doc.skip()
            continue
        value = doc.value()
        if values is not None:
            values.append(value)
        if shown:
            lines.append(inner + json.dumps(value, ensure_ascii=ascii_only))
    if values is not None:
        return json.dumps(values, ensure_ascii=ascii_only)
    if count > len(lines):
        lines.append("%s... %d more (--full prints them)" % (inner, count - len(lines)))
    return "[\n%s\n%s]" % (",\n".join(lines), indent)


def outline(doc):
    """(the "source" map, the index of the first sheet or None) of a workbook's JSON; stops
    reading as soon as it has both."""
    source, first = None, None
    for key in doc.members():
        if key == "source":
            source = doc.value()
            if first is not None:
                break
        elif key == "sheets" and first is None:
            for _ in doc.items():
                if first is None:
                    doc.peek()
                    first = doc.pos
                    if source is not None:
                        return source, first
                doc.skip()
        else:
            doc.skip()
    return source, first


def column_letters(col):
    letters = ""
    col += 1
    while col:
        col, rem = divmod(col - 1, 26)
        letters = chr(ord("A") + rem) + letters
    return letters


MAX_SHEET_ROWS = 1048576
_A1 = re.compile(r"([A-Z]+)([0-9]+)$")
_NONE = type(None)


def column_index(letters):
    col = 0
    for ch in letters:
        col = col * 26 + ord(ch) - ord("A") + 1
    return col - 1


class EditChoice(object):
    """What the demo's edit depends on, gathered cell by cell or row by row: the last row
    holding a cell, the rows holding one in column A, the columns with a cell under the
    header and those with one that is not a number."""

    def __init__(self):
        self.last_row = -1
        self.top_end = 0        # 1 + the last column holding a cell in the first row
        self.in_a = bytearray(MAX_SHEET_ROWS)
        self.width = 0          # columns [0, width) hold a number in some row below the header
        self.seen = set()       # more columns holding a cell below the header
        self.other = set()      # columns holding a cell below the header that is not a number
        # rows of types already counted (those of a table mostly repeat) -> (a cell in
        # the row, one in column A)
        self.kinds = {}

    def cell(self, r, c, value):
        if value is None:
            return
        self.last_row = max(self.last_row, r)
        if c == 0 and r < MAX_SHEET_ROWS:
            self.in_a[r] = 1
        if r == 0:
            self.top_end = max(self.top_end, c + 1)
        else:
            self.seen.add(c)
            if not isinstance(value, (int, float)) or isinstance(value, bool):
                self.other.add(c)

    def numbers(self, r, count):
        """A row of `count` numbers."""
        self.last_row = r
        if r < MAX_SHEET_ROWS:
            self.in_a[r] = 1
        if r > 0:
            self.width = max(self.width, count)
        else:
            self.top_end = count

    def row(self, r, values):
        kinds = tuple(map(type, values))
        known = self.kinds.get(kinds)
        if known is None:
            for c, value in enumerate(values):
                self.cell(r, c, value)
            if r > 0 and len(self.kinds) < 4096:
                self.kinds[kinds] = (len(kinds) > kinds.count(_NONE),
                                     bool(kinds) and kinds[0] is not _NONE)
            return
        # A row of the same types as one already counted: only its place matters.
        has_cell, in_a = known
        if has_cell:
            self.last_row = r
        if in_a and r < MAX_SHEET_ROWS:
            self.in_a[r] = 1

    def edit(self, name):
        """Below the data, a SUM of the first column whose cells under the header are all
        numbers; a note in column A when there is none. When the data reaches the sheet's
        last row, the note goes into the first free cell of column A, or with column A full,
        into the first row after its last cell."""
        below = self.last_row + 2    # 1-based row under the last one
        if below > MAX_SHEET_ROWS:
            free = self.in_a.find(0, 1)
            cell = "A%d" % (free + 1) if free > 0 else column_letters(self.top_end) + "1"
            return {"sheet": name, "cell": cell, "value": "edited by scripts/demo"}
        columns = (self.seen | set(range(self.width))) - self.other
        if columns:
            letter = column_letters(min(columns))
            return {"sheet": name, "cell": "%s%d" % (letter, below),
                    "value": "=SUM(%s2:%s%d)" % (letter, letter, below - 1)}
        return {"sheet": name, "cell": "A%d" % below, "value": "edited by scripts/demo"}


def choose_edit(doc):
    """The demo's edit of the sheet that `doc` reads next, from one pass over its dense
    "rows" or, for a sheet with few cells for its extent, its "cells" map. The spans of
    the sheet's lists and maps are kept, for the printing to step over."""
    choice, name = EditChoice(), None
    for key in doc.members():
        c = doc.peek()
        if key == "name":
            name = doc.value()
        elif key == "rows" and c == "[":
            _read_rows(doc, choice)
        elif key == "cells" and c == "{":
            start, count, plain = doc.pos, 0, True
            for ref in doc.members():
                value = doc.value()
                count += 1
                plain = plain and not isinstance(value, (list, dict))
                m = _A1.match(ref)
                if m:
                    choice.cell(int(m.group(2)) - 1, column_index(m.group(1)), value)
            if plain:
                doc.spans[start] = (doc.pos, count)
        else:
            doc.skip_counting()
    return choice.edit(name)


def _read_rows(doc, choice):
    # The dense rows in a tight loop, as they are most of a large workbook's JSON: a row
    # of numbers in one match, any other row built alone.
    text, start = doc.text, doc.pos
    number_row, scan, space = _NUMBER_ROW.match, _scan, _SPACE.match
    pos, r = space(text, start + 1).end(), 0
    if text[pos] == "]":
        pos += 1
    else:
        while True:
            m = number_row(text, pos)
            if m is None:
                try:
                    row, pos = scan(text, pos)
                except StopIteration:
                    raise ValueError("no value at %d" % pos)
                choice.row(r, row)
            else:
                choice.numbers(r, text.count(",", pos, m.end()) + 1)
                pos = m.end()
            r += 1
            c = text[pos]
            if c in " \t\n\r":
                pos = space(text, pos).end()
                c = text[pos]
            pos += 1
            if c == "]":
                break
            if c != ",":
                raise ValueError("expected ',' or ']' at %d" % (pos - 1))
            if text[pos] in " \t\n\r":
                pos = space(text, pos).end()
    doc.pos = pos
    doc.spans[start] = (pos, r)


def output_paths(source, out_dir):
    base = os.path.splitext(os.path.basename(source))[0] or "workbook"
    paths = {}
    for ext in ("xlsx", "html", "pdf"):
        path = os.path.abspath(os.path.join(out_dir, base + "." + ext))
        if os.path.exists(source) and os.path.exists(path) and os.path.samefile(path, source):
            path = os.path.abspath(os.path.join(out_dir, base + "-demo." + ext))
        paths[ext] = path
    return paths


def prepare_out_dir(out_dir):
    """Makes the output folder if needed and checks that a file can be made in it, so that
    a folder that cannot take the results is said before any work is done."""
    if os.path.exists(out_dir) and not os.path.isdir(out_dir):
        raise DemoError("cannot write to the output folder %s: it is not a folder" % out_dir)
    try:
        if not os.path.isdir(out_dir):
            os.makedirs(out_dir)
        # Ctrl-C waits until the probe is removed again, so that it is never left behind.
        held = signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT])
        try:
            fd, probe = tempfile.mkstemp(prefix=".demo-", dir=out_dir)
            try:
                os.close(fd)
            finally:
                os.unlink(probe)
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, held)
    except OSError as e:
        raise DemoError("cannot write to the output folder %s: %s" % (out_dir, describe(e)))


def run(args, ascii_only):
    path = args.file
    if os.path.isdir(path):
        raise DemoError("cannot import %s: it is a directory" % path)
    if not os.path.exists(path):
        raise DemoError("cannot import %s: no such file" % path)
    out_dir = os.path.abspath(args.out)
    prepare_out_dir(out_dir)
    try:
        sv = held(import_module)
    except ImportError as e:     # Ctrl-C during the import is KeyboardInterrupt, not this
        cause = e
        while cause.__cause__ is not None:
            cause = cause.__cause__
        # A cause without a text is named by its type.
        detail = "" if cause is e else ": %s" % (one_line(cause) or type(cause).__name__)
        raise DemoError("cannot load orlask.sheetvellum: %s%s" % (one_line(e), detail))

    wb = held(sv.VellumWorkbook)
    attempt("cannot import %s" % path, wb.import_excel_file, path)
    # The JSON is read in place: only the source, the printed part and what the edit
    # depends on are built as Python values.
    doc = JsonText(attempt("cannot export %s to JSON" % path, wb.export_to_json))
    try:
        source, first = outline(doc)
        if first is None:
            raise DemoError("cannot import %s: the workbook has no sheets" % path)
        # The edit's pass over the first sheet keeps the spans the printing steps over.
        doc.pos = first
        edit = json.dumps(choose_edit(doc), ensure_ascii=ascii_only)
        print("Imported %s as %s, uid %s." % (path, source["format"], source["uid"]))
        print("JSON for the browser control:")
        doc.pos = 0
        print(format_json(doc, args.full, ascii_only))
    except (ValueError, IndexError, KeyError, TypeError, StopIteration) as e:
        raise DemoError("cannot read the JSON of %s: %s" % (path, one_line(e)))
    del doc
    answer = attempt("update_cell failed", wb.update_cell, edit, source["uid"])
    print("")
    print("update_cell %s" % edit)
    print("answer: %s" % answer)

    paths = output_paths(path, out_dir)
    saves = (("xlsx", wb.save_to_xlsx), ("html", wb.save_to_html), ("pdf", wb.save_to_pdf))
    for ext, save in saves:
        attempt("cannot save %s" % paths[ext], save, paths[ext])
    print("")
    print("Saved:")
    for ext, _ in saves:
        print("  %-4s %s" % (ext, paths[ext]))


def tolerant_stdout():
    """On an output that is not UTF-8, characters its encoding lacks are printed as
    escapes instead of failing; True when it is UTF-8."""
    out = sys.stdout
    encoding = (getattr(out, "encoding", None) or "").lower().replace("-", "")
    if encoding.startswith("utf") or not hasattr(out, "buffer"):
        return True
    if hasattr(out, "reconfigure"):
        out.reconfigure(errors="backslashreplace")
    else:   # 3.6
        out.flush()
        sys.stdout = io.TextIOWrapper(out.buffer, encoding=out.encoding,
                                      errors="backslashreplace", line_buffering=True)
    return False


def main(argv=None):
    """The demo's exit status. Ctrl-C at any moment, also while a failure is being reported,
    ends it with the one line "interrupted" and status 130; under scripts/demo
    (SHEETVELLUM_DEMO_WRAPPED=1) with status 130 alone, and the wrapper writes the line."""
    wrapped = os.environ.pop(WRAPPED_ENV, None) == "1"
    try:
        # A Ctrl-C held until now (see the top of this file) is raised here.
        signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGINT])
        status = _main(argv)
        # The work is done: a Ctrl-C from here on changes nothing. It is held here, and the
        # runtime's threads hold it too (see held()), so it stays pending to the end.
        signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT])
        return status
    except KeyboardInterrupt:
        # Python sees Ctrl-C once the running .NET call returns (managed code cannot be
        # stopped from here); what was saved before is whole, as every save is.
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        try:
            sys.stdout.flush()
        except (OSError, ValueError):
            pass
        if not wrapped:
            sys.stderr.write("interrupted\n")
        return 130


def _main(argv):
    parser = argparse.ArgumentParser(
        prog="scripts/demo",
        description="Import a workbook through orlask.sheetvellum, print its JSON, update a "
                    "cell and save it as xlsx, html and pdf.")
    parser.add_argument("file", nargs="?", default=DEFAULT_FILE,
                        help="workbook to import: .csv, .tsv, .tab, .txt or .xlsx "
                             "(default: samples/sample.csv)")
    parser.add_argument("--out", default=os.environ.get(OUT_ENV) or DEFAULT_OUT,
                        help="output folder (default: $%s, else build/demo-out)" % OUT_ENV)
    parser.add_argument("--full", action="store_true",
                        help="print every row and all picture data")
    try:
        args = parser.parse_args(argv)
        run(args, ascii_only=not tolerant_stdout())
    except DemoError as e:
        sys.stdout.flush()
        sys.stderr.write("scripts/demo: %s\n" % e)
        return 1
    except BrokenPipeError:
        # Whoever read the output stopped reading (`scripts/demo | head`): end quietly, and
        # keep the interpreter's final flush from failing on the closed pipe again.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
