"""Per-call and bulk costs of orlask.sheetvellum, each beside a floor measured in the same
run. Run through scripts/bench, which builds, sets the paths and picks the interpreter.

  (a) calls through the module against the same call shapes into a trivial C type
      (_svbench.Floor, the Python-call floor) and the same entry point called in a C++
      loop (the managed-transition floor);
  (b) an overloaded method resolved at a later overload against an earlier one, with
      identical managed work;
  (c) bulk bytes in MB/s (10^6 bytes/s) against memcpy of the same size, or against an
      allocation and copy of it for rows whose result is a new buffer, or for saves into
      the cache against the same save from a managed stream (at the median round);
  (d) creating and freeing wrapper objects;
  (e) memory: what 1,000 imports of a 200-row CSV, each edited, leave behind, dropped and
      kept, each measured in a child process of its own (resident memory every 1,000); the
      memory after 1,000, 5,000 and 10,000 such dropped imports; and the slowest and median
      of 1,000 calls by the uid of a dropped large workbook, small imports between them; what
      the store's files take on disk per written workbook, and an edit by the uid of one;
  (f) memory: a 70 KB CSV imported through a BufferedReader subclass that keeps every view
      it is lent, before, at its end and once the views are dropped (a child process);
  (g) an edit that one formula reads, on a sheet of 100,000 other formulas (or of 100,000
      formulas each naming a defined name) against the same edit on a sheet of that formula
      alone; an edit read by 20,000 formulas summing a whole column against the same
      formulas naming its three cells exactly; an edit read by 100,000 formulas, and one at
      the head of a chain of 100,000, each against the workbook's own JSON export;
  (h) a save into a folder of many files against the same save into an empty folder;
  (i) an import of an xlsx holding one large stored part, whose checksum the reader
      compares, against zlib.crc32 of the same bytes;
  (j) the first edit of a lazily read xlsx of 20 sheets of 100,000 numbers (its import and
      an edit of its first sheet) against the same for a workbook of that one sheet.

Every row is printed as a ratio to its floor (its time over the floor's time). Every figure
is the best of several interleaved rounds, timed with time.perf_counter, after a warm-up.
Python-level per-call figures are net of the empty timing loop. The numbers are written to
the JSON file named on the command line (one per interpreter); the change against the
previous run of the same interpreter is printed.
"""
import gc
import io
import itertools
import json
import os
import platform
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

import orlask.sheetvellum as sv
import _svbench
import workbook_io

REPEAT = 15            # rounds; each loop keeps its best
MIN_REPEAT = 3         # rounds for loops too slow for REPEAT within BUDGET
BUDGET = 0.4           # seconds of timed rounds per loop at most (but MIN_REPEAT rounds)
TARGET = 0.02          # seconds per timed round
WARM = 0.08            # seconds of warming per loop and pass
MIB = 1 << 20
BULK_SIZES = (1 * MIB, 32 * MIB)
CHUNK = 81920          # the buffer size of .NET Stream.CopyTo


# ---------------------------------------------------------------------------------------
# Timing
# ---------------------------------------------------------------------------------------

def with_names(wb, names):
    """The workbook saved as xlsx and read back with the defined names `names` (XML)."""
    folder = tempfile.mkdtemp()
    plain, named = os.path.join(folder, "plain.xlsx"), os.path.join(folder, "named.xlsx")
    wb.save_to_xlsx(plain)
    with zipfile.ZipFile(plain) as src, zipfile.ZipFile(named, "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if item.filename == "xl/workbook.xml":
                data = data.replace(b"</sheets>", b"</sheets><definedNames>" + names.encode() + b"</definedNames>")
            dst.writestr(item, data)
    back = sv.VellumWorkbook()
    back.import_excel_file(named)
    shutil.rmtree(folder)
    return back


def python_loop(stmt, **names):
    """A function f(n) running `stmt` n times, with `names` as fast locals."""
    params = "".join(", %s=%s" % (k, k) for k in names)
    src = ("def make(%s):\n"
           "    def f(_n, _repeat=_repeat%s):\n"
           "        for _ in _repeat(None, _n):\n"
           "            %s\n"
           "    return f\n") % (", ".join(names), params, stmt)
    scope = {"_repeat": itertools.repeat}
    exec(compile(src, "<bench %s>" % stmt, "exec"), scope)
    return scope["make"](**names)


def timed(f, n):
    t0 = time.perf_counter()
    f(n)
    return time.perf_counter() - t0


def calibrate(f):
    """(n, seconds for n): the iteration count that makes one round last about TARGET
    seconds (at least one iteration)."""
    n = 1
    while True:
        t = timed(f, n)
        if t >= TARGET / 10:
            break
        n *= 10 if t < TARGET / 1000 else 4
    # The first calls after other work can be much slower than the rest; the best of a
    # few batches gives the steady cost.
    t = min([t] + [timed(f, n) for _ in range(3)])
    m = max(1, int(n * TARGET / t))
    return m, t * m / n


def warm(f, seconds=WARM):
    """Runs f for about `seconds`."""
    n, spent = 1, 0.0
    while spent < seconds:
        t = timed(f, n)
        spent += t
        if t < seconds / 20:
            n *= 4


class Bench(object):
    """Collects the loops, warms every one of them up, then measures them in rounds: each
    round times every loop once, in a shuffled order, so a noisy moment of the machine
    touches all of them alike, and each loop keeps its best round."""

    def __init__(self):
        self.loops = {}      # key -> (f, python level)
        self.order = []

    def add(self, key, f, python=False):
        self.loops[key] = (f, python)
        self.order.append(key)

    def run(self):
        empty = "(empty loop)"
        self.add(empty, python_loop("pass"))
        # Managed methods start unoptimised; the runtime recompiles the ones called often
        # in the background once no new method has been compiled for a while. Two warm
        # passes with pauses let every path reach that state before anything is timed.
        for _ in range(2):
            for key in self.order:
                warm(self.loops[key][0])
            time.sleep(0.5)
        counts, rounds = {}, {}
        for key in self.order:
            counts[key], per_round = calibrate(self.loops[key][0])
            rounds[key] = max(MIN_REPEAT, min(REPEAT, int(BUDGET / per_round)))
        times = dict((key, []) for key in self.order)
        gc_was = gc.isenabled()
        gc.disable()
        try:
            shuffle = random.Random(20240611).shuffle
            for r in range(REPEAT):
                # A fresh order each round, so that work the runtime does at a fixed point
                # of the allocation cycle (a collection, giving memory back) does not land
                # on the same loop every round.
                order = list(self.order)
                shuffle(order)
                for key in order:
                    if r < rounds[key]:
                        n = counts[key]
                        times[key].append(timed(self.loops[key][0], n) / n)
        finally:
            if gc_was:
                gc.enable()
        base = min(times.pop(empty))
        results, spread = {}, {}
        for key, t in times.items():
            net = base if self.loops[key][1] else 0.0
            best, median = min(t) - net, sorted(t)[len(t) // 2] - net
            results[key] = max(best, 0.0)
            spread[key] = median / best - 1.0 if best > 0 else None
        return results, base, rounds, spread


# ---------------------------------------------------------------------------------------
# The benchmarks
# ---------------------------------------------------------------------------------------

def build(tmp):
    """Two benches: the per-call ones, then the bulk ones, which churn the managed large
    object heap and so are kept apart from the calls."""
    b = Bench()
    bulk = Bench()
    floor = _svbench.Floor()
    wb = sv.VellumWorkbook()
    settings = sv.WeftWorkbookSettings()
    cache = sv.VellumWorkbook.cache_imp
    VellumWorkbook = sv.VellumWorkbook
    Floor = _svbench.Floor
    CSV = sv.WeftLoadFormat.CSV
    keep = []   # objects that must outlive the loops

    # (a) per call
    b.add("a.max_iteration", python_loop("s.max_iteration", s=settings), True)
    b.add("a.floor.value", python_loop("f.value", f=floor), True)
    b.add("a.clr.max_iteration", lambda n: _svbench.clr_max_iteration(settings, n))

    cache.save_stream(io.BytesIO(b"0123456789"), "bench-tell")
    small = cache.load_stream("bench-tell")
    keep.append(small)
    b.add("a.tell", python_loop("s.tell()", s=small), True)
    b.add("a.floor.noargs", python_loop("f.noargs()", f=floor), True)
    b.add("a.clr.position", lambda n: _svbench.clr_position(small, n))

    b.add("a.error_json", python_loop("w.error_json('x')", w=wb), True)
    b.add("a.error_json.kw", python_loop("w.error_json(msg='x')", w=wb), True)
    b.add("a.floor.one_str", python_loop("f.one_str('x')", f=floor), True)
    b.add("a.floor.one_str.kw", python_loop("f.one_str(msg='x')", f=floor), True)
    b.add("a.clr.error_json", lambda n: _svbench.clr_error_json(wb, "x", n))
    # What the interpreter itself spends on a keyword (the dict it makes for the call),
    # between two managed calls as in the module's own calls (the dict's memory is then
    # cold), and back to back.
    _svbench.hold_error_json(wb, "x")
    b.add("a.floor.then", python_loop("f.then_error_json('x')", f=floor), True)
    b.add("a.floor.then.kw", python_loop("f.then_error_json(msg='x')", f=floor), True)
    b.add("a.floor.ignore", python_loop("f.ignore('x')", f=floor), True)
    b.add("a.floor.ignore.kw", python_loop("f.ignore(msg='x')", f=floor), True)
    # An empty workbook has no file name, so both overloads write the same JSON.
    empty = sv.VellumWorkbook()
    b.add("a.floor.no_params", python_loop("f.no_params()", f=floor), True)
    b.add("a.clr.export_to_json", lambda n: _svbench.clr_export_to_json(empty, n))
    # The same entry point once per Python-level call (n = 1, less n = 0): the managed call
    # as it costs between interpreter work, which the tight loop above keeps out of cache.
    b.add("a.clr.export_to_json.1", python_loop("c(w, 1)", c=_svbench.clr_export_to_json, w=empty), True)
    b.add("a.clr.export_to_json.0", python_loop("c(w, 0)", c=_svbench.clr_export_to_json, w=empty), True)

    # (b) overloads, with the same managed work on both sides
    path = os.path.join(tmp, "tiny.csv")
    with open(path, "w") as f:
        f.write("a,b\n1,2\n")
    loader = sv.VellumWorkbook()
    b.add("b.import.000", python_loop("w.import_excel_file(None, p, None)", w=loader, p=path), True)
    b.add("b.import.002", python_loop("w.import_excel_file(p)", w=loader, p=path), True)
    data = io.BytesIO(b"a,b\n1,2\n")
    b.add("b.import.003", python_loop("d.seek(0); w.import_excel_file(None, d, F, None)",
                                      w=loader, d=data, F=CSV), True)
    b.add("b.import.006", python_loop("d.seek(0); w.import_excel_file(d, F)",
                                      w=loader, d=data, F=CSV), True)
    b.add("b.export.000", python_loop("w.export_to_json(None)", w=empty), True)
    b.add("b.export.001", python_loop("w.export_to_json()", w=empty), True)

    # (d) wrapper objects
    b.add("d.workbook", python_loop("V()", V=VellumWorkbook), True)
    b.add("d.floor", python_loop("F()", F=Floor), True)
    b.add("d.clr.ctor_free", lambda n: _svbench.clr_ctor_free(n))
    b.add("d.wrap_free", lambda n: _svbench.wrap_free(VellumWorkbook, n))

    # (g) an edit read by one formula (B1), beside 100,000 formulas reading other cells, or
    # other cells and a defined name (Rate, Z1), which names come with: read from an xlsx
    for key, others, second in (("g.edit.big", RECALC_FORMULAS, "1"), ("g.edit.one", 0, "1"),
                                ("g.edit.named", RECALC_FORMULAS, "Rate")):
        edited = sv.VellumWorkbook()
        cells = {"A1": 1, "B1": 1, "Z1": 1}
        formulas = {"B1": "=SUM(A1)"}
        for i in range(1, others + 1):
            cells["C%d" % i] = i
            cells["D%d" % i] = i
            formulas["D%d" % i] = "=SUM(C%d, %s)" % (i, second)
        edited.import_excel_file_from_json(json.dumps({"sheets": [{"name": "S", "cells": cells,
                                                                    "formulas": formulas}]}))
        if second == "Rate":
            edited = with_names(edited, '<definedName name="Rate">S!$Z$1</definedName>')
        keep.append(edited)
        b.add(key, python_loop("w.update_cell(p, None)", w=edited, p='{"cell": "A1", "value": 2}'), True)

    # (g) an edit that every formula reads and every formula's value follows (the values
    # alternate): readers of a whole column or of its three cells named exactly; readers of
    # the cell itself, and a chain from it, beside their workbook's JSON export
    def reading(formula, count, value):
        cells, formulas = {"A1": 1, "A2": 2, "A3": 3}, {}
        for i in range(1, count + 1):
            cells["B%d" % i] = value
            formulas["B%d" % i] = formula(i)
        w = sv.VellumWorkbook()
        w.import_excel_file_from_json(json.dumps({"sheets": [{"name": "S", "cells": cells, "formulas": formulas}]}))
        keep.append(w)
        return w

    edits = ['{"cell": "A1", "value": 4}', '{"cell": "A1", "value": 5}']
    for key, formula, count in (("column", lambda i: "=SUM($A:$A)", COLUMN_READERS),
                                ("exact", lambda i: "=SUM($A$1:$A$3)", COLUMN_READERS),
                                ("readers", lambda i: "=SUM($A$1, 1)", RECALC_FORMULAS),
                                ("chain", lambda i: "=SUM(A1, 1)" if i == 1 else "=SUM(B%d, 1)" % (i - 1),
                                 RECALC_FORMULAS)):
        w = reading(formula, count, 0)
        b.add("g.edit." + key, python_loop("w.update_cell(next(p), None)", w=w, p=itertools.cycle(edits)), True)
        if count == RECALC_FORMULAS:
            b.add("g.json." + key, python_loop("w.export_to_json()", w=w), True)

    # (c) bulk
    for size in BULK_SIZES:
        tag = "%dMiB" % (size // MIB)
        payload = os.urandom(size)
        cache.save_stream(io.BytesIO(payload), "bench-" + tag)
        stream = cache.load_stream("bench-" + tag)
        target = bytearray(size)
        source = io.BytesIO(payload)
        sink = io.BytesIO(bytes(size))
        keep.extend((stream, target, source, sink))
        bulk.add("c.memcpy." + tag, lambda n, size=size: _svbench.memcpy_loop(size, n))
        # The cache keeps a new managed array of the payload: the same save from a managed
        # stream of it is that allocation and one copy, without the Python reads. Both
        # replace one entry. Large saves map fresh memory for their arrays until the garbage
        # collector settles on keeping some (32 MiB ones after about six); a few settle it
        # before anything is warmed.
        bulk.add("c.save_managed." + tag, python_loop("s.seek(0); c.save_stream(s, u)", s=stream, c=cache,
                                                      u="bench-copy"), True)
        for _ in range(8):
            for src in (source, stream):
                src.seek(0)
                cache.save_stream(src, "bench-copy")
        bulk.add("c.pycopy." + tag, python_loop("bytes(t)", t=target), True)
        bulk.add("c.read." + tag, python_loop("s.seek(0); s.read()", s=stream), True)
        bulk.add("c.read_n." + tag, python_loop("s.seek(0); s.read(z)", s=stream, z=size), True)
        bulk.add("c.readinto." + tag, python_loop("s.seek(0); s.readinto(t)", s=stream, t=target), True)
        bulk.add("c.row_read." + tag, lambda n, src=source, size=size: _svbench.rawio(src, 3, size, CHUNK, n))
        bulk.add("c.row_read1." + tag, lambda n, src=source, size=size: _svbench.rawio(src, 3, size, size, n))
        bulk.add("c.row_write." + tag, lambda n, dst=sink, size=size: _svbench.rawio(dst, 1, size, CHUNK, n))
        bulk.add("c.copyto." + tag, python_loop("d.seek(0); c.save_stream(d, u)", d=source, c=cache,
                                                u="bench-copy"), True)
    # A seekable raw file of the user's that answers at most 64 KiB a call (as a socket or
    # a chunked store does), and the same object read to its end by plain Python.
    short = ShortReader(os.urandom(SHORT_SIZE))
    into = memoryview(bytearray(SHORT_SIZE))
    keep.extend((short, into))
    bulk.add("c.short", python_loop("d.seek(0); c.save_stream(d, u)", d=short, c=cache, u="bench-copy"), True)
    bulk.add("c.pyshort", python_loop("d.seek(0); read_all_into(d, m)", d=short, m=into,
                                      read_all_into=read_all_into), True)

    # (f) A save looks in its folder for what saves killed mid-way left, now and then: into
    # a folder of 10,000 files it should cost what it costs into an empty one.
    saved = sv.VellumWorkbook()
    saved.import_excel_file_from_json('{"sheets":[{"name":"S","rows":[["item","amount"],["rent",1200]]}]}')
    keep.append(saved)
    for key, files in (("h.save.empty", 0), ("h.save.full", SAVE_FOLDER_FILES)):
        folder = os.path.join(tmp, key)
        os.mkdir(folder)
        for i in range(files):
            open(os.path.join(folder, "report%05d.xlsx" % i), "w").close()
        bulk.add(key, python_loop("w.save_to_xlsx(p)", w=saved, p=os.path.join(folder, "saved.xlsx")), True)

    # (i) An xlsx whose one large part (an embedded object of random bytes) is stored, not
    # deflated: its import reads the part whole and checks its CRC-32, which the floor
    # computes alone with zlib.
    part = os.urandom(LARGE_PART)
    package = stored_package(part)
    keep.extend((part, package))
    bulk.add("i.import", python_loop("w.import_excel_file(io.BytesIO(d), F)", w=sv.VellumWorkbook(), d=package,
                                     io=io, F=sv.WeftLoadFormat.XLSX), True)
    bulk.add("i.crc32", python_loop("c(d)", c=zlib.crc32, d=part), True)

    # (j) The first edit of a workbook read lazily, none of whose sheets holds a formula:
    # each round imports it again under one uid (replacing the last) and edits its first sheet.
    for key, sheets in (("j.first_edit.many", LAZY_SHEETS), ("j.first_edit.one", 1)):
        path = os.path.join(tmp, key + ".xlsx")
        write_number_sheets(path, sheets, LAZY_ROWS)
        bulk.add(key, python_loop("w.import_excel_file(u, p, None); w.update_cell(e, None)", w=sv.VellumWorkbook(),
                                  u="bench-" + key, p=path, e='{"cell": "A1", "value": 2}'), True)
    return (b, bulk), keep


LAZY_SHEETS = 20
LAZY_ROWS = 100000


def write_number_sheets(path, sheets, rows):
    """An xlsx of `sheets` sheets of `rows` rows of two numbers each, no formula."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        data = "".join(workbook_io.number_rows(rows, 2))
        for i in workbook_io.write_workbook_part(z, sheets):
            z.writestr("xl/worksheets/sheet%d.xml" % i, '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
                       % (workbook_io.NS_MAIN, data))


LARGE_PART = 32 * MIB


def stored_package(part):
    """A one-sheet xlsx package holding `part` as an embedded object, every part stored."""
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rels = "http://schemas.openxmlformats.org/package/2006/relationships"
    office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.oleObject"/>'
                   '</Types>')
        z.writestr("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>' % (rels, office))
        z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="S" sheetId="1" '
                   'r:id="rId1"/></sheets></workbook>' % (main, office))
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%s"><Relationship Id="rId1" '
                   'Type="%s/worksheet" Target="worksheets/sheet1.xml"/></Relationships>' % (rels, office))
        z.writestr("xl/worksheets/sheet1.xml", '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1">'
                   '<v>1</v></c></row></sheetData></worksheet>' % main)
        z.writestr("xl/embeddings/oleObject1.bin", part)
    return out.getvalue()


SAVE_FOLDER_FILES = 10000
SHORT_SIZE = 32 * MIB
RECALC_FORMULAS = 100000
COLUMN_READERS = 20000


class ShortReader(io.RawIOBase):
    """A seekable raw file over bytes whose readinto answers at most 64 KiB."""

    def __init__(self, data):
        self.data = memoryview(data)
        self.pos = 0

    def readable(self):
        return True

    def seekable(self):
        return True

    def seek(self, offset, whence=0):
        self.pos = [offset, self.pos + offset, len(self.data) + offset][whence]
        return self.pos

    def tell(self):
        return self.pos

    def readinto(self, b):
        with memoryview(b) as m:
            chunk = self.data[self.pos:self.pos + min(len(m), 65536)]
            m[:len(chunk)] = chunk
        self.pos += len(chunk)
        return len(chunk)


def read_all_into(f, m):
    """Reads f to its end into the memoryview m, asking each time for the rest, as .NET
    does for a stream that knows its length."""
    pos = 0
    while True:
        n = f.readinto(m[pos:])
        if not n:
            return pos
        pos += n


# ---------------------------------------------------------------------------------------
# Memory
# ---------------------------------------------------------------------------------------

IMPORTS = 1000
ROUNDS = 5

# Run in a child process: rounds of IMPORTS imports of a 200-row CSV, each edited, into
# workbooks that are dropped (or kept, with "keep"); prints the resident memory after each
# round, in bytes. A round of dropped imports comes first, so that the runtime's start-up and
# its collector's first growth are not counted.
GROWTH_CHILD = r"""
import gc, io, os, sys
import orlask.sheetvellum as sv

def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

CSV = "".join("%d,row %d,%d.5,item-%d\n" % (i, i, i * 7, i) for i in range(200)).encode()
kept = []

def imports(n, keep):
    for i in range(n):
        wb = sv.VellumWorkbook()
        wb.import_excel_file(io.BytesIO(CSV), sv.WeftLoadFormat.CSV)
        wb.update_cell('{"cell": "B2", "value": %d}' % i, None)
        if keep:
            kept.append(wb)

n, rounds = int(sys.argv[2]), int(sys.argv[3])
imports(n, False)
gc.collect()
sizes = [rss()]
for _ in range(rounds):
    imports(n, sys.argv[1] == "keep")
    gc.collect()
    sizes.append(rss())
print(" ".join(map(str, sizes)))
"""


# Run in a child process: IMPORTS_AT[-1] imports of a 200-row CSV, each edited, into workbooks
# that are dropped (their uids stay open); prints the resident memory before them and after
# each count in IMPORTS_AT, in bytes.
IMPORTS_AT = (1000, 5000, 10000)
STORE_CHILD = r"""
import gc, io, os, sys
import orlask.sheetvellum as sv

def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

CSV = "".join("%d,row %d,%d.5,item-%d\n" % (i, i, i * 7, i) for i in range(200)).encode()
marks = [int(x) for x in sys.argv[1:]]
wb = sv.VellumWorkbook()
wb.import_excel_file(io.BytesIO(CSV), sv.WeftLoadFormat.CSV)
del wb
gc.collect()
sizes = [rss()]
for i in range(1, marks[-1] + 1):
    wb = sv.VellumWorkbook()
    wb.import_excel_file(io.BytesIO(CSV), sv.WeftLoadFormat.CSV)
    wb.update_cell('{"cell": "B2", "value": %d}' % i, None)
    del wb
    if i in marks:
        gc.collect()
        sizes.append(rss())
print(" ".join(map(str, sizes)))
"""

# Run in a child process: a CSV of BIG_ROWS x 5 imported under the uid "big" into an object
# that is dropped, then (after a first call) CALLS calls of update_cell by that uid on another
# object, SMALL imports of a 200-row CSV (dropped) before each; prints the seconds of each call.
BIG_ROWS, CALLS, SMALL = 50000, 1000, 10
BY_UID_CHILD = r"""
import io, sys, time
import orlask.sheetvellum as sv

rows, calls, small = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
big = "".join("%d,%d.25,name %d,%d,x%d\n" % (i, i, i, i * 3, i) for i in range(rows)).encode()
sv.VellumWorkbook().import_excel_file("big", io.BytesIO(big), sv.WeftLoadFormat.CSV)
small_csv = "".join("%d,row %d,%d.5,item-%d\n" % (i, i, i * 7, i) for i in range(200)).encode()
other = sv.VellumWorkbook()

def smalls():
    for _ in range(small):
        sv.VellumWorkbook().import_excel_file(io.BytesIO(small_csv), sv.WeftLoadFormat.CSV)

# The first calls, which compile their paths once per process: one on the object the import
# made, one on the object the uid gets once that one was dropped.
other.update_cell('{"cell": "F2", "value": 0}', "big")
smalls()
other.update_cell('{"cell": "F2", "value": 0}', "big")
times = []
for i in range(calls):
    smalls()
    t0 = time.perf_counter()
    other.update_cell('{"cell": "F2", "value": %d}' % i, "big")
    times.append(time.perf_counter() - t0)
print(" ".join(repr(t) for t in times))
"""


# Run in a child process with a budget of none: N imports of a 200-row CSV under uids, each
# edited by uid and dropped, which the store writes to its files under the cache folder; prints
# the bytes those files take on disk once the writes settle, then the seconds of an edit by
# each uid (which reads its workbook back).
SPILL_N = 1000
SPILL_CHILD = r"""
import gc, glob, io, os, sys, time
import orlask.sheetvellum as sv

n, cache = int(sys.argv[1]), sys.argv[2]
sv.Config.set_file_cache_directory(cache)
csv = "".join("%d,row %d,%d.5,item-%d\n" % (i, i, i * 7, i) for i in range(200)).encode()
uids = ["spill-%d" % k for k in range(n)]
for uid in uids:
    sv.VellumWorkbook().import_excel_file(uid, io.BytesIO(csv), sv.WeftLoadFormat.CSV)
    sv.VellumWorkbook().update_cell('{"cell": "E1", "value": 1}', uid)
sv.VellumWorkbook().import_excel_file("bystander", io.BytesIO(b"x\n"), sv.WeftLoadFormat.CSV)
sv.VellumWorkbook().update_cell('{"cell": "A2", "value": 1}', "bystander")

def on_disk():
    # The store's files under the cache, held open (their names gone) or named.
    total, seen = 0, set()
    for fd in os.listdir("/proc/self/fd"):
        try:
            target = os.readlink("/proc/self/fd/" + fd)
        except OSError:
            continue
        if target.startswith(cache) and ".packed" in target:
            st = os.fstat(int(fd))
            if st.st_ino not in seen:
                seen.add(st.st_ino)
                total += st.st_blocks * 512
    for f in glob.glob(os.path.join(cache, "*", "*.packed")):
        st = os.lstat(f)
        if st.st_ino not in seen:
            total += st.st_blocks * 512
    return total

last, steady = -1, 0
for _ in range(600):   # until the writes settle
    gc.collect()
    time.sleep(0.05)
    now = on_disk()
    steady = steady + 1 if now == last else 0
    last = now
    if steady >= 10 and now > 0:
        break
times = []
for uid in uids:
    t0 = time.perf_counter()
    sv.VellumWorkbook().update_cell('{"cell": "E2", "value": 2}', uid)
    times.append(time.perf_counter() - t0)
print(last, " ".join(repr(t) for t in times))
"""


def spill_costs():
    """(bytes on disk per written workbook, median and slowest seconds of a call by uid reading
    one back) of SPILL_CHILD, in a child process with a budget of none."""
    env = dict(os.environ)
    env["SHEETVELLUM_STORE_BUDGET_MB"] = "0"
    cache = tempfile.mkdtemp(prefix="svbench-spill-")
    try:
        out = subprocess.run([sys.executable, "-c", SPILL_CHILD, str(SPILL_N), cache], check=True,
                             stdout=subprocess.PIPE, universal_newlines=True, env=env).stdout.split()
    finally:
        shutil.rmtree(cache, True)
    times = sorted(float(x) for x in out[1:])
    return int(out[0]) / SPILL_N, times[len(times) // 2], times[-1]


def store_memory():
    """Bytes of resident memory above the start after each count of IMPORTS_AT dropped,
    edited imports, in a child process with the store's default budget."""
    out = subprocess.run([sys.executable, "-c", STORE_CHILD] + [str(n) for n in IMPORTS_AT],
                         check=True, stdout=subprocess.PIPE, universal_newlines=True).stdout
    sizes = [float(x) for x in out.split()]
    return [s - sizes[0] for s in sizes[1:]]


def calls_by_uid(budget_mb):
    """(slowest, median) seconds of the calls by uid of BY_UID_CHILD, in a child process with
    the store's budget (MiB; None: the default)."""
    env = dict(os.environ)
    env.pop("SHEETVELLUM_STORE_BUDGET_MB", None)
    if budget_mb is not None:
        env["SHEETVELLUM_STORE_BUDGET_MB"] = str(budget_mb)
    out = subprocess.run([sys.executable, "-c", BY_UID_CHILD, str(BIG_ROWS), str(CALLS), str(SMALL)],
                         check=True, stdout=subprocess.PIPE, universal_newlines=True, env=env).stdout
    times = sorted(float(x) for x in out.split())
    return times[-1], times[len(times) // 2]


def import_growth(mode):
    """Bytes of resident memory that IMPORTS edited imports add, in a child process: the
    slope (least squares) over ROUNDS rounds, so that when the managed collector happens
    to run or give memory back moves it little."""
    out = subprocess.run([sys.executable, "-c", GROWTH_CHILD, mode, str(IMPORTS), str(ROUNDS)],
                         check=True, stdout=subprocess.PIPE, universal_newlines=True).stdout
    sizes = [float(x) for x in out.split()]
    xs = range(len(sizes))
    mx, my = sum(xs) / len(sizes), sum(sizes) / len(sizes)
    return sum((x - mx) * (y - my) for x, y in zip(xs, sizes)) / sum((x - mx) ** 2 for x in xs)


# Run in a child process: an import of a 70 KB CSV through a BufferedReader subclass whose
# readinto keeps its argument and answers one byte a call; prints the resident memory before
# it, at its end with the views kept, and after they are dropped, in bytes.
KEPT_VIEWS_CHILD = r"""
import gc, io, os
import orlask.sheetvellum as sv

def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

CSV = b"a,b\n" + b"".join(b"%d,%d\n" % (i, i * i) for i in range(5380))
kept = []

class OneByte(io.BufferedReader):
    def readinto(self, b):
        m = memoryview(b)
        kept.append(m)
        return io.BufferedReader.readinto(self, m[:1])

def load(f):
    sv.VellumWorkbook().import_excel_file(f, sv.WeftLoadFormat.CSV)

load(io.BytesIO(CSV))
gc.collect()
sizes = [rss()]
load(OneByte(io.BytesIO(CSV)))
sizes.append(rss())
del kept[:]
gc.collect()
sizes.append(rss())
print(" ".join(map(str, sizes)))
"""


def kept_views_memory():
    """Resident bytes of a child process before, at the end of and after an import through
    a subclass that keeps every view it is lent (KEPT_VIEWS_CHILD)."""
    out = subprocess.run([sys.executable, "-c", KEPT_VIEWS_CHILD], check=True,
                         stdout=subprocess.PIPE, universal_newlines=True).stdout
    return [float(x) for x in out.split()]


# ---------------------------------------------------------------------------------------
# Rows of the table
# ---------------------------------------------------------------------------------------

NS = 1e9


def median_rate(size, r, spread, key):
    """MB/s of `key` at its median round. Where the garbage collector hands a save fresh
    pages or kept ones call by call, a best round is each loop's own luckiest draw, and only
    the median of a loop and of its floor meet the collector alike."""
    return size / (r[key] * (1.0 + spread[key])) / 1e6


def rows_of(r, spread):
    """(section title, [row dict]) in print order. A row: id, what, unit, value, spread
    (median round over best round, minus 1), parts [(label, value)] whose sum is its floor,
    floor, ratio (the row's time over its floor's time: 1.00 is the floor itself) and added
    (ns above the floor) or None."""
    out = []

    def call_row(rid, what, key, parts):
        """parts: (label, key) or (label, key, minus key) for a difference of two loops."""
        value = r[key] * NS
        parts = [(p[0], (r[p[1]] - (r[p[2]] if len(p) > 2 else 0.0)) * NS) for p in parts]
        floor = sum(v for _, v in parts)
        return {"id": rid, "what": what, "unit": "ns", "value": value, "spread": spread[key],
                "parts": parts, "floor": floor,
                "ratio": value / floor if floor > 0 else None, "added": value - floor}

    out.append(("(a) per call, ns; floor = py (the same call shape into _svbench.Floor) + clr "
                "(the same entry point in a C++ loop), or the parts named", [
        call_row("a1", "WeftWorkbookSettings.max_iteration (getter)", "a.max_iteration",
                 [("py", "a.floor.value"), ("clr", "a.clr.max_iteration")]),
        call_row("a2", "_StreamWrapper.tell() (METH_NOARGS)", "a.tell",
                 [("py", "a.floor.noargs"), ("clr", "a.clr.position")]),
        call_row("a3", "VellumWorkbook.error_json('x')", "a.error_json",
                 [("py", "a.floor.one_str"), ("clr", "a.clr.error_json")]),
        call_row("a4", "VellumWorkbook.error_json(msg='x')", "a.error_json.kw",
                 [("error_json('x')", "a.error_json")]),
        call_row("a4n", "  the same, net of the interpreter's kw dict", "a.error_json.kw",
                 [("error_json('x')", "a.error_json"),
                  ("kw dict", "a.floor.then.kw", "a.floor.then")]),
        call_row("a4w", "  the same, net of the kw dict back to back", "a.error_json.kw",
                 [("error_json('x')", "a.error_json"),
                  ("kw dict", "a.floor.ignore.kw", "a.floor.ignore")]),
        call_row("a5", "VellumWorkbook.export_to_json(): overload 2", "b.export.001",
                 [("py", "a.floor.no_params"), ("clr", "a.clr.export_to_json")]),
        call_row("a5n", "  the same, clr called once per Python call", "b.export.001",
                 [("py", "a.floor.no_params"),
                  ("clr once", "a.clr.export_to_json.1", "a.clr.export_to_json.0")]),
    ]))
    out.append(("(b) overloads, ns; floor = an earlier overload of the same method doing the "
                "same managed work (import of a 2-line CSV; JSON of an empty workbook)", [
        call_row("b1", "import_excel_file(path): overload 3 of 7", "b.import.002",
                 [("1st", "b.import.000")]),
        call_row("b2", "import_excel_file(bio, CSV): overload 7 of 7", "b.import.006",
                 [("4th", "b.import.003")]),
        call_row("b3", "export_to_json(): overload 2 of 2", "b.export.001",
                 [("1st", "b.export.000")]),
    ]))

    bulk = []
    for size in BULK_SIZES:
        tag = "%dMiB" % (size // MIB)
        # A new bytes object cannot come faster than allocating and copying one, nor a save
        # into the cache faster than the same save from a managed stream.
        floors = {"memcpy": size / r["c.memcpy." + tag] / 1e6,
                  "bytes()": size / r["c.pycopy." + tag] / 1e6,
                  "managed save": median_rate(size, r, spread, "c.save_managed." + tag)}
        for key, what, label in (("read", "_StreamWrapper.read()", "bytes()"),
                                 ("read_n", "_StreamWrapper.read(n)", "bytes()"),
                                 ("readinto", "_StreamWrapper.readinto(bytearray)", "memcpy"),
                                 ("row_read", "raw I/O read row, 80 KiB chunks", "memcpy"),
                                 ("row_read1", "raw I/O read row, one chunk", "memcpy"),
                                 ("row_write", "raw I/O write row, 80 KiB chunks", "memcpy"),
                                 ("copyto", ".NET CopyTo from BytesIO (save_stream)", "managed save")):
            k = "c.%s.%s" % (key, tag)
            rate = median_rate(size, r, spread, k) if label == "managed save" else size / r[k] / 1e6
            floor = floors[label]
            bulk.append({"id": "c", "what": "%s, %s" % (what, tag), "unit": "MB/s",
                         "value": rate, "spread": spread[k], "parts": [(label, floor)],
                         "floor": floor, "ratio": floor / rate, "added": None})
    # The raw file answering 64 KiB: its floor is the same object read to its end by Python
    # (the same readinto calls answering the same bytes). The row makes those calls too,
    # and copies what they answer into a new managed array, so it cannot be faster.
    rate = SHORT_SIZE / r["c.short"] / 1e6
    floor = SHORT_SIZE / r["c.pyshort"] / 1e6
    bulk.append({"id": "c", "what": "save_stream from raw answering 64KiB, 32MiB", "unit": "MB/s",
                 "value": rate, "spread": spread["c.short"], "parts": [("py readinto", floor)],
                 "floor": floor, "ratio": floor / rate, "added": None})
    for i, row in enumerate(bulk):
        row["id"] = "c%d" % (i + 1)
    out.append(("(c) bulk bytes, MB/s; floor = memcpy of the same size (C++, warm buffers), or "
                "for results that are new bytes objects bytes(bytearray) of the same size "
                "(allocation + copy), or for saves into the cache the same save from a managed "
                "stream (the cache's allocation + one copy), both at their median round, or for the "
                "raw file answering 64 KiB the same reads made by Python; ratio = "
                "the floor's speed over the row's", bulk))

    out.append(("(d) wrapper objects, ns per create + free", [
        call_row("d1", "VellumWorkbook() + del", "d.workbook",
                 [("py", "d.floor"), ("clr", "d.clr.ctor_free")]),
        call_row("d2", "generic wrap + free (C++ loop)", "d.wrap_free",
                 [("clr", "d.clr.ctor_free")]),
    ]))

    def memory_row(rid, what, key):
        return {"id": rid, "what": what, "unit": "MB", "value": r[key] / 1e6, "spread": None,
                "parts": [], "floor": None, "ratio": None, "added": None}

    out.append(("(e) memory, MB of resident memory a child process grows by per {:,} imports of a "
                "200-row CSV, each with an edit (their uids stay open): the slope over {} rounds, "
                "after one round of dropped imports".format(IMPORTS, ROUNDS), [
        memory_row("e1", "workbooks dropped", "e.dropped"),
        memory_row("e2", "workbooks kept (the whole models)", "e.kept"),
    ]))
    out.append(("(e) the store of open workbooks: MB of resident memory above the start after "
                "N dropped imports of that CSV, each edited (within the store's default budget "
                "of 256 MiB)", [
        memory_row("e%d" % (3 + i), "after {:,} dropped imports".format(n), "e.store.%d" % n)
        for i, n in enumerate(IMPORTS_AT)
    ]))

    def ms_row(rid, what, key):
        return {"id": rid, "what": what, "unit": "ms", "value": r[key] * 1e3, "spread": None,
                "parts": [], "floor": None, "ratio": None, "added": None}

    out.append(("(e) calls by uid, ms: update_cell by the uid of a dropped {:,} x 5 CSV, {:,} "
                "calls, {} small dropped imports before each".format(BIG_ROWS, CALLS, SMALL), [
        ms_row("e6", "slowest call, default budget", "e.by_uid.default.max"),
        ms_row("e7", "median call, default budget", "e.by_uid.default.median"),
        ms_row("e8", "slowest call, budget 16 MiB (the big one past it)", "e.by_uid.16.max"),
        ms_row("e9", "median call, budget 16 MiB", "e.by_uid.16.median"),
    ]))
    out.append(("(e) the store's files: {:,} dropped imports of a 200-row CSV, each edited, "
                "with a budget of none (every one written), then an edit by each uid, which reads "
                "it back".format(SPILL_N), [
        {"id": "e10", "what": "on disk per written workbook", "unit": "KB", "value": r["e.spill.disk"] / 1e3,
         "spread": None, "parts": [], "floor": None, "ratio": None, "added": None},
        ms_row("e11", "median edit by uid, read back", "e.spill.median"),
        ms_row("e12", "slowest edit by uid, read back", "e.spill.max"),
    ]))
    out.append(("(f) memory, MB of resident memory of a child process around an import of a 70 KB "
                "CSV through a BufferedReader subclass whose readinto keeps its argument and "
                "answers one byte a call", [
        memory_row("f1", "before the import", "f.before"),
        memory_row("f2", "at its end, every view kept", "f.peak"),
        memory_row("f3", "once the views are dropped", "f.after"),
    ]))
    out.append(("(g) formulas calculated again after an edit, ns per update_cell; floor = the same "
                "edit beside the one formula reading it alone", [
        call_row("g1", "update_cell beside {:,} formulas".format(RECALC_FORMULAS), "g.edit.big",
                 [("one formula", "g.edit.one")]),
        call_row("g2", "... each naming a defined name", "g.edit.named",
                 [("one formula", "g.edit.one")]),
    ]))
    out.append(("(g) the same, every formula reading the edit; floor = the same edit beside formulas naming "
                "the cells exactly, or the workbook's own export_to_json()", [
        call_row("g3", "update_cell, {:,} x =SUM($A:$A)".format(COLUMN_READERS), "g.edit.column",
                 [("$A$1:$A$3", "g.edit.exact")]),
        call_row("g4", "update_cell, {:,} formulas reading it".format(RECALC_FORMULAS), "g.edit.readers",
                 [("JSON export", "g.json.readers")]),
        call_row("g5", "update_cell, a chain of {:,} from it".format(RECALC_FORMULAS), "g.edit.chain",
                 [("JSON export", "g.json.chain")]),
    ]))
    out.append(("(h) saves, ns; floor = the same save_to_xlsx of a 2-row workbook into an empty folder", [
        call_row("h1", "save_to_xlsx into a folder of {:,} files".format(SAVE_FOLDER_FILES), "h.save.full",
                 [("empty folder", "h.save.empty")]),
    ]))
    rate = LARGE_PART / r["i.import"] / 1e6
    floor = LARGE_PART / r["i.crc32"] / 1e6
    out.append(("(i) xlsx import, MB/s of its one large part; floor = zlib.crc32 of the same part "
                "(the checksum the reader compares, alone); ratio = the floor's speed over the row's", [
        {"id": "i1", "what": "import of an xlsx, one stored part of 32MiB", "unit": "MB/s",
         "value": rate, "spread": spread["i.import"], "parts": [("zlib.crc32", floor)],
         "floor": floor, "ratio": floor / rate, "added": None},
    ]))
    out.append(("(j) the first edit of a lazily read xlsx, ns per import + update_cell; floor = the same "
                "for a workbook of its one sheet ({:,} rows of numbers)".format(LAZY_ROWS), [
        call_row("j1", "{} such sheets, no formula".format(LAZY_SHEETS), "j.first_edit.many",
                 [("one sheet", "j.first_edit.one")]),
    ]))
    return out


def fmt(v, unit):
    if v is None:
        return "-"
    if unit == "MB/s":
        return "%.0f" % v
    if unit == "MB":
        return "%.1f" % v
    if unit == "ms":
        return "%.2f" % v
    return "%.1f" % v if abs(v) < 1000 else "%.0f" % v


def change(new, old):
    if old in (None, 0) or new is None:
        return "-"
    return "%+.1f%%" % ((new - old) / old * 100.0)


def print_table(sections, previous):
    prev_rows = previous.get("rows", {}) if previous else {}
    for title, rows in sections:
        print()
        print(title)
        print("  %-4s %-44s %6s %8s %8s %6s  %-34s %7s  %8s %8s" % (
            "id", "measured", "ratio", "value", "floor", "spread", "floor parts", "added",
            "d value", "d ratio"))
        for row in rows:
            parts = " + ".join("%s %s" % (label, fmt(v, row["unit"])) for label, v in row["parts"])
            ratio = "x%.2f" % row["ratio"] if row["ratio"] is not None else "-"
            old = prev_rows.get(row["id"] + " " + row["what"])
            d_value = change(row["value"], old and old.get("value"))
            d_ratio = change(row["ratio"], old and old.get("ratio"))
            sp = "%+.0f%%" % (row["spread"] * 100) if row["spread"] is not None else "-"
            print("  %-4s %-44s %6s %8s %8s %6s  %-34s %7s  %8s %8s" % (
                row["id"], row["what"], ratio, fmt(row["value"], row["unit"]),
                fmt(row["floor"], row["unit"]), sp, parts, fmt(row["added"], row["unit"]),
                d_value, d_ratio))


def main(argv):
    out_path = argv[1] if len(argv) > 1 else None
    previous = None
    if out_path and os.path.exists(out_path):
        try:
            with open(out_path) as f:
                previous = json.load(f)
        except (OSError, ValueError):
            previous = None
    started = time.perf_counter()
    tmp = tempfile.mkdtemp(prefix="svbench-")
    try:
        benches, keep = build(tmp)
        results, rounds, spread = {}, {}, {}
        for bench in benches:
            r, empty, n, sp = bench.run()
            results.update(r)
            rounds.update(n)
            spread.update(sp)
        del keep
        results["e.dropped"] = import_growth("drop")
        results["e.kept"] = import_growth("keep")
        results["f.before"], results["f.peak"], results["f.after"] = kept_views_memory()
        for n, grown in zip(IMPORTS_AT, store_memory()):
            results["e.store.%d" % n] = grown
        results["e.spill.disk"], results["e.spill.median"], results["e.spill.max"] = spill_costs()
        for tag, budget_mb in (("default", None), ("16", 16)):
            slowest, median = calls_by_uid(budget_mb)
            results["e.by_uid.%s.max" % tag] = slowest
            results["e.by_uid.%s.median" % tag] = median
    finally:
        shutil.rmtree(tmp)
    sections = rows_of(results, spread)
    pyver = platform.python_version()
    print("orlask.sheetvellum benchmarks on CPython %s (%s): best of %d-%d interleaved "
          "rounds; Python-level calls net of the empty loop (%.1f ns)" % (
              pyver, sys.executable, min(rounds.values()), max(rounds.values()), empty * NS))
    print("spread: how much slower the median round was than the best (machine noise); "
          "added: value minus its floor")
    # Only a run of the same interpreter is a baseline.
    if previous and previous.get("python", "").split(".")[:2] != pyver.split(".")[:2]:
        previous = None
    if previous:
        print("d value / d ratio: change since the run of %s on CPython %s; ns: lower is "
              "faster, MB/s: higher is faster" % (previous.get("date", "?"), previous.get("python")))
    print_table(sections, previous)
    print()
    print("whole run: %.1f s" % (time.perf_counter() - started))
    if out_path:
        record = {"python": pyver, "executable": sys.executable,
                  "date": time.strftime("%Y-%m-%d %H:%M:%S"), "rounds": rounds,
                  "empty_loop_ns": empty * NS,
                  "raw_seconds": results,
                  "rows": dict((row["id"] + " " + row["what"],
                                {"unit": row["unit"], "value": row["value"],
                                 "spread": row["spread"], "floor": row["floor"],
                                 "parts": dict(row["parts"]), "ratio": row["ratio"],
                                 "added": row["added"]})
                               for _, rows in sections for row in rows)}
        os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
        with open(out_path, "w") as f:
            json.dump(record, f, indent=1, sort_keys=True)
        print("numbers kept in %s" % out_path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
