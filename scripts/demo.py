"""The main job: a workbook through orlask.sheetvellum and .NET.

Imports FILE (default: samples/sample.csv) with VellumWorkbook().import_excel_file, prints
its JSON for the browser control, applies one cell update, and saves the workbook as xlsx,
html and pdf into an output folder. Run it through scripts/demo (which builds first) or
`scripts/python 3.X scripts/demo.py`. Failures are one line on stderr and exit status 1.
Runs on CPython 3.6 and later.
"""
import argparse
import io
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_FILE = os.path.join(ROOT, "samples", "sample.csv")
DEFAULT_OUT = os.path.join(ROOT, "build", "demo-out")
OUT_ENV = "SHEETVELLUM_DEMO_OUT"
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


def attempt(what, call, *args):
    try:
        return call(*args)
    except (RuntimeError, OSError) as e:
        raise DemoError("%s: %s" % (what, describe(e)))


def format_json(value, full, ascii_only=False, indent=""):
    """Indented JSON that keeps each row (a list of plain values) on one line; without
    `full`, long sheets, long maps of cells or formulas and long base64 data are cut and
    the cut is said in place."""
    inner = indent + "  "
    ensure_ascii = ascii_only
    if isinstance(value, dict):
        if not value:
            return "{}"
        items = []
        entries = list(value.items())
        flat = not any(isinstance(v, (dict, list)) for v in value.values())
        cut = 0
        if flat and not full and len(entries) > MAX_ROWS:
            cut = len(entries) - MAX_ROWS
            entries = entries[:MAX_ROWS]
        for key, item in entries:
            if key == "data" and not full and isinstance(item, str) and len(item) > MAX_DATA:
                text = json.dumps(item[:MAX_DATA] + "... (%d characters)" % len(item))
            else:
                text = format_json(item, full, ascii_only, inner)
            items.append("%s%s: %s" % (inner, json.dumps(key, ensure_ascii=ensure_ascii), text))
        if cut:
            items.append("%s... %d more (--full prints them)" % (inner, cut))
        return "{\n%s\n%s}" % (",\n".join(items), indent)
    if isinstance(value, list):
        if not any(isinstance(v, (dict, list)) for v in value):
            return json.dumps(value, ensure_ascii=ensure_ascii)
        shown = value if full or len(value) <= MAX_ROWS else value[:MAX_ROWS]
        lines = [inner + format_json(v, full, ascii_only, inner) for v in shown]
        if len(shown) < len(value):
            lines.append("%s... %d more (--full prints them)" % (inner, len(value) - len(shown)))
        return "[\n%s\n%s]" % (",\n".join(lines), indent)
    return json.dumps(value, ensure_ascii=ensure_ascii)


def column_letters(col):
    letters = ""
    col += 1
    while col:
        col, rem = divmod(col - 1, 26)
        letters = chr(ord("A") + rem) + letters
    return letters


MAX_SHEET_ROWS = 1048576
_A1 = re.compile(r"([A-Z]+)([0-9]+)$")


def column_index(letters):
    col = 0
    for ch in letters:
        col = col * 26 + ord(ch) - ord("A") + 1
    return col - 1


def sheet_cells(sheet):
    """The sheet's cells as ((row, col), value), 0-based, in row order: from its dense
    "rows" or, for a sheet with few cells for its extent, from its "cells" map."""
    if sheet.get("cells") is not None:
        for ref, value in sheet["cells"].items():
            m = _A1.match(ref)
            if m and value is not None:
                yield (int(m.group(2)) - 1, column_index(m.group(1))), value
        return
    for r, row in enumerate(sheet.get("rows") or []):
        for c, value in enumerate(row):
            if value is not None:
                yield (r, c), value


def choose_edit(sheet):
    """The demo's edit of the first sheet: below the data, a SUM of the first column whose
    cells under the header are all numbers; a note in column A when there is none. One pass
    over the cells present, however far apart they lie."""
    last_row = -1
    numeric = {}            # column -> all cells under the header are numbers so far
    in_a = set()            # rows holding a cell in column A
    for (r, c), value in sheet_cells(sheet):
        last_row = max(last_row, r)
        if c == 0:
            in_a.add(r)
        if r > 0:
            number = isinstance(value, (int, float)) and not isinstance(value, bool)
            numeric[c] = numeric.get(c, True) and number
    below = last_row + 2    # 1-based row under the last one
    if below > MAX_SHEET_ROWS:
        # The data reaches the sheet's last row: a note in the first free cell of column A.
        free = next(r for r in range(1, MAX_SHEET_ROWS + 1) if r not in in_a)
        return {"sheet": sheet["name"], "cell": "A%d" % (free + 1), "value": "edited by scripts/demo"}
    columns = sorted(c for c, ok in numeric.items() if ok)
    if columns:
        letter = column_letters(columns[0])
        return {"sheet": sheet["name"], "cell": "%s%d" % (letter, below),
                "value": "=SUM(%s2:%s%d)" % (letter, letter, below - 1)}
    return {"sheet": sheet["name"], "cell": "A%d" % below, "value": "edited by scripts/demo"}


def output_paths(source, out_dir):
    base = os.path.splitext(os.path.basename(source))[0] or "workbook"
    paths = {}
    for ext in ("xlsx", "html", "pdf"):
        path = os.path.abspath(os.path.join(out_dir, base + "." + ext))
        if os.path.exists(source) and os.path.exists(path) and os.path.samefile(path, source):
            path = os.path.abspath(os.path.join(out_dir, base + "-demo." + ext))
        paths[ext] = path
    return paths


def run(args, ascii_only):
    path = args.file
    if os.path.isdir(path):
        raise DemoError("cannot import %s: it is a directory" % path)
    if not os.path.exists(path):
        raise DemoError("cannot import %s: no such file" % path)
    try:
        import orlask.sheetvellum as sv
    except ImportError as e:
        cause = e
        while cause.__cause__ is not None:
            cause = cause.__cause__
        detail = "" if cause is e else ": %s" % one_line(cause)
        raise DemoError("cannot load orlask.sheetvellum: %s%s" % (one_line(e), detail))

    wb = sv.VellumWorkbook()
    attempt("cannot import %s" % path, wb.import_excel_file, path)
    exported = json.loads(attempt("cannot export %s to JSON" % path, wb.export_to_json))
    source = exported["source"]
    if not exported.get("sheets"):
        raise DemoError("cannot import %s: the workbook has no sheets" % path)
    print("Imported %s as %s, uid %s." % (path, source["format"], source["uid"]))
    print("JSON for the browser control:")
    print(format_json(exported, args.full, ascii_only))

    edit = json.dumps(choose_edit(exported["sheets"][0]), ensure_ascii=ascii_only)
    answer = attempt("update_cell failed", wb.update_cell, edit, source["uid"])
    print("")
    print("update_cell %s" % edit)
    print("answer: %s" % answer)

    out_dir = os.path.abspath(args.out)
    try:
        if not os.path.isdir(out_dir):
            os.makedirs(out_dir)
    except OSError as e:
        raise DemoError("cannot create the output folder %s: %s" % (out_dir, describe(e)))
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
    parser = argparse.ArgumentParser(
        prog="scripts/demo",
        description="Import a workbook through orlask.sheetvellum, print its JSON, update a "
                    "cell and save it as xlsx, html and pdf.")
    parser.add_argument("file", nargs="?", default=DEFAULT_FILE,
                        help="workbook to import: .csv, .tsv, .txt or .xlsx "
                             "(default: samples/sample.csv)")
    parser.add_argument("--out", default=os.environ.get(OUT_ENV) or DEFAULT_OUT,
                        help="output folder (default: $%s, else build/demo-out)" % OUT_ENV)
    parser.add_argument("--full", action="store_true",
                        help="print every row and all picture data")
    args = parser.parse_args(argv)
    utf = tolerant_stdout()
    try:
        run(args, ascii_only=not utf)
    except DemoError as e:
        sys.stdout.flush()
        sys.stderr.write("scripts/demo: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
