"""Import and export of large xlsx files through orlask.sheetvellum, and the main job on one:

  - scripts/build --demo when everything is up to date (the check every scripts/demo run
    starts with), and the main job on a sheet whose only cells are its first and its last;
  - a 200,000 x 5 workbook (numbers, shared-string text, booleans and a formula column) is
    imported, exported to JSON and saved as xlsx, each timed, in a child process whose peak
    resident memory is reported; the save is then made again, five times, for the process
    CPU time of one save (the median) and the saved file's size; then scripts/demo.py runs on
    the same file in a child process of its own (its time and peak memory);
  - the same for a 1,048,576 x 10 workbook of numbers, the largest sheet a spreadsheet
    application writes (its save made again three times; skipped when SV_BENCH_SKIP_LARGE=1; a failure is printed as the
    row's result);
  - per sheet of a workbook of 1,000 and of 4,000 sheets of one cell and one picture each: the
    import, each export (JSON, html, pdf, xlsx) parsing every sheet, and a merge of JSON
    naming every sheet.

Run through scripts/bench; not a test.
"""
import json
import os
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEMO = os.path.join(ROOT, "scripts", "demo.py")
SKIP_LARGE = "SV_BENCH_SKIP_LARGE"

CHILD = r"""
import json, os, resource, sys, time
steps, step, keep = {}, "load", []
try:
    import orlask.sheetvellum as sv
    src, out, again = sys.argv[1], sys.argv[2], int(sys.argv[3])
    wb = sv.VellumWorkbook()
    for step, call, args in (("import", wb.import_excel_file, (src,)),
                             ("json", wb.export_to_json, ()),
                             ("xlsx", wb.save_to_xlsx, (out,))):
        t0 = time.perf_counter()
        keep.append(call(*args))    # the JSON stays alive through the save
        steps[step] = time.perf_counter() - t0
    keep = []
    use = resource.getrusage(resource.RUSAGE_SELF)
    steps.update(cpu=use.ru_utime + use.ru_stime, peak_mb=use.ru_maxrss / 1024.0)
    step, saves = "xlsx again", []
    for _ in range(again):
        t0 = time.process_time()
        wb.save_to_xlsx(out)
        saves.append(time.process_time() - t0)
    steps.update(save_cpu=sorted(saves)[len(saves) // 2], saved_bytes=os.path.getsize(out))
except Exception as e:
    steps["failed"] = "%s: %s" % (step, " ".join(str(e).split()))
if "cpu" not in steps:
    use = resource.getrusage(resource.RUSAGE_SELF)
    steps.update(cpu=use.ru_utime + use.ru_stime, peak_mb=use.ru_maxrss / 1024.0)
print(json.dumps(steps))
"""

SHEETS_CHILD = r"""
import json, os, sys, time
import orlask.sheetvellum as sv
src, tmp = sys.argv[1], sys.argv[2]
doc = json.dumps({"sheets": [{"name": "S%d" % i, "rows": [[i]]} for i in range(int(sys.argv[3]))]})
steps = {}
for step, call in (("import", lambda wb: wb.import_excel_file(src)),
                   ("json", lambda wb: wb.export_to_json()),
                   ("html", lambda wb: wb.save_to_html(os.path.join(tmp, "out.html"))),
                   ("pdf", lambda wb: wb.save_to_pdf(os.path.join(tmp, "out.pdf"))),
                   ("xlsx", lambda wb: wb.save_to_xlsx(os.path.join(tmp, "out.xlsx"))),
                   ("merge", lambda wb: wb.merge_excel_file_from_json(None, doc))):
    # Each export on a fresh import, so that it is the one parsing every sheet.
    wb = sv.VellumWorkbook()
    if step != "import":
        wb.import_excel_file(src)
    t0 = time.perf_counter()
    call(wb)
    steps[step] = time.perf_counter() - t0
print(json.dumps(steps))
"""

WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
NS_XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main"
CT_SHEETML = "application/vnd.openxmlformats-officedocument.spreadsheetml."


def write_package(path, rows, shared_strings=None):
    """A package as spreadsheet applications write it: content types with an override per
    part, the relations, a workbook of one sheet, a minimal style sheet and, when given, the
    shared strings. `rows` yields the sheet's <row> elements as text."""
    parts = [("xl/workbook.xml", "sheet.main+xml"), ("xl/worksheets/sheet1.xml", "worksheet+xml"),
             ("xl/styles.xml", "styles+xml")]
    relations = [("worksheet", "worksheets/sheet1.xml"), ("styles", "styles.xml")]
    if shared_strings is not None:
        parts.append(("xl/sharedStrings.xml", "sharedStrings+xml"))
        relations.append(("sharedStrings", "sharedStrings.xml"))
    head = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", head +
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>%s</Types>'
                   % "".join('<Override PartName="/%s" ContentType="%s%s"/>' % (name, CT_SHEETML, kind)
                             for name, kind in parts))
        z.writestr("_rels/.rels", head +
                   '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>' % (NS_PKG_REL, NS_REL))
        z.writestr("xl/workbook.xml", head +
                   '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Data" sheetId="1" '
                   'r:id="rId1"/></sheets></workbook>' % (NS_MAIN, NS_REL))
        z.writestr("xl/_rels/workbook.xml.rels", head +
                   '<Relationships xmlns="%s">%s</Relationships>'
                   % (NS_PKG_REL, "".join('<Relationship Id="rId%d" Type="%s/%s" Target="%s"/>'
                                          % (i + 1, NS_REL, kind, target)
                                          for i, (kind, target) in enumerate(relations))))
        z.writestr("xl/styles.xml", head +
                   '<styleSheet xmlns="%s"><fonts count="1"><font><sz val="11"/><name val="Calibri"/>'
                   '</font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill>'
                   '<fill><patternFill patternType="gray125"/></fill></fills><borders count="1">'
                   '<border><left/><right/><top/><bottom/><diagonal/></border></borders>'
                   '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>'
                   '</cellStyleXfs><cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" '
                   'borderId="0" xfId="0"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" '
                   'xfId="0" builtinId="0"/></cellStyles></styleSheet>' % NS_MAIN)
        if shared_strings is not None:
            z.writestr("xl/sharedStrings.xml", head +
                       '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>'
                       % (NS_MAIN, len(shared_strings), len(shared_strings),
                          "".join("<si><t>%s</t></si>" % w for w in shared_strings)))
        # The sheet is streamed into the archive, a block of rows at a time.
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            f.write((head + '<worksheet xmlns="%s"><sheetData>' % NS_MAIN).encode("ascii"))
            block = []
            for row in rows:
                block.append(row)
                if len(block) == 4096:
                    f.write("".join(block).encode("utf-8"))
                    block = []
            f.write(("".join(block) + "</sheetData></worksheet>").encode("utf-8"))


def mixed_rows(count):
    """Numbers, shared-string text, booleans and a formula with its value."""
    words = len(WORDS)
    for r in range(1, count + 1):
        yield ('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d" t="s"><v>%d</v></c>'
               '<c r="C%d"><v>%s</v></c><c r="D%d" t="b"><v>%d</v></c>'
               '<c r="E%d"><f>A%d*2</f><v>%d</v></c></row>'
               % (r, r, r, r, r % words, r, r * 0.25, r, r & 1, r, r, 2 * r))


def number_rows(count, columns):
    letters = [chr(ord("A") + c) for c in range(columns)]
    for r in range(1, count + 1):
        yield '<row r="%d">%s</row>' % (r, "".join('<c r="%s%d"><v>%s</v></c>' % (l, r, r * (c + 1) * 0.5)
                                                    for c, l in enumerate(letters)))


PNG = (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89"
       b"\x00\x00\x00\rIDATx\x9cc\xf8\xff\xff?\x00\x05\xfe\x02\xfe\xa7\x35\x81\x84\x00\x00\x00\x00IEND\xaeB`\x82")


def write_workbook_part(z, count):
    """Into the open zip `z`: the package's relations and a workbook part of `count` sheets
    S1, S2, ... whose worksheet parts are xl/worksheets/sheet1.xml, ...; answers their numbers."""
    numbers = range(1, count + 1)
    z.writestr("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
               'Target="xl/workbook.xml"/></Relationships>' % (NS_PKG_REL, NS_REL))
    z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets></workbook>'
               % (NS_MAIN, NS_REL, "".join('<sheet name="S%d" sheetId="%d" r:id="rId%d"/>' % (i, i, i) for i in numbers)))
    z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%s">%s</Relationships>'
               % (NS_PKG_REL, "".join('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>'
                                      % (i, NS_REL, i) for i in numbers)))
    return numbers


def write_sheets(path, count):
    """A workbook of `count` sheets of one number and one picture each (a drawing per sheet,
    all showing one media part), one worksheet part per sheet."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        numbers = write_workbook_part(z, count)
        z.writestr("xl/media/image1.png", PNG)
        rel = '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/%%s" Target="%%s"/></Relationships>' % (NS_PKG_REL, NS_REL)
        for i in numbers:
            z.writestr("xl/worksheets/sheet%d.xml" % i, '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1"><v>%d</v>'
                       '</c></row></sheetData></worksheet>' % (NS_MAIN, i))
            z.writestr("xl/worksheets/_rels/sheet%d.xml.rels" % i, rel % ("drawing", "../drawings/drawing%d.xml" % i))
            z.writestr("xl/drawings/_rels/drawing%d.xml.rels" % i, rel % ("image", "../media/image1.png"))
            z.writestr("xl/drawings/drawing%d.xml" % i, '<xdr:wsDr xmlns:xdr="%s" xmlns:a="%s" xmlns:r="%s"><xdr:oneCellAnchor>'
                       '<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff>'
                       '</xdr:from><xdr:ext cx="9525" cy="9525"/><xdr:pic><xdr:blipFill><a:blip r:embed="rId1"/></xdr:blipFill>'
                       '</xdr:pic><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>' % (NS_XDR, NS_A, NS_REL))


def measure_sheets(tmp, counts=(1000, 4000)):
    """Per sheet of a workbook of sheets of one cell and one picture: the import, each export on a fresh import
    (so that it parses every sheet) and a merge of JSON naming every sheet, in microseconds,
    at each count of sheets, in a child process each: equal figures are time linear in the
    sheets."""
    rows = []
    for count in counts:
        src = os.path.join(tmp, "sheets.xlsx")
        write_sheets(src, count)
        proc = subprocess.run([sys.executable, "-c", SHEETS_CHILD, src, tmp, str(count)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
        lines = proc.stdout.strip().splitlines()
        if proc.returncode != 0 or not lines:
            print("%d sheets: failed (exit %d) %s" % (count, proc.returncode, " ".join(proc.stderr.split())[-300:]))
            return
        r = json.loads(lines[-1])
        rows.append("%d sheets: %s" % (count, ", ".join("%s %.0f" % (k, r[k] / count * 1e6) for k in
                                                         ("import", "json", "html", "pdf", "xlsx", "merge"))))
    print("sheets of one cell and one picture, us per sheet: " + "; ".join(rows))


def write_xlsx(path, rows=200000):
    """The 200,000 x 5 workbook of mixed cells (or `rows` rows of it)."""
    write_package(path, mixed_rows(rows), WORDS)


def measure(label, src, tmp, saves=5):
    """Runs the import, JSON export and xlsx save of `src` in a child process and prints
    the row: its times and peak memory, or what failed; then the row of the save made again
    `saves` times: the median process CPU time of one, and the file's size."""
    proc = subprocess.run([sys.executable, "-c", CHILD, src, os.path.join(tmp, "out.xlsx"), str(saves)],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    lines = proc.stdout.strip().splitlines()
    if proc.returncode != 0 or not lines:
        err = " ".join(proc.stderr.split())[-300:]
        print("%s: failed (exit %d) %s" % (label, proc.returncode, err))
        return
    r = json.loads(lines[-1])
    done = ", ".join("%s %.2f s" % (what, r[key]) for key, what in
                     (("import", "import"), ("json", "export JSON"), ("xlsx", "save xlsx")) if key in r)
    if "failed" in r:
        print("%s: failed in %s%s; peak memory %.0f MB"
              % (label, r["failed"], " (after %s)" % done if done else "", r["peak_mb"]))
        return
    print("%s: %s, total %.2f s (process CPU %.2f s), peak memory %.0f MB"
          % (label, done, r["import"] + r["json"] + r["xlsx"], r["cpu"], r["peak_mb"]))
    print("  save_to_xlsx of it again, median of %d: process CPU %.2f s, %d bytes saved"
          % (saves, r["save_cpu"], r["saved_bytes"]))


def measure_demo(src, tmp, label="  main job (scripts/demo.py) on it"):
    """Runs scripts/demo.py on `src` in a child process of its own and prints its wall time
    and peak memory (the child's own, from wait4)."""
    out_dir = os.path.join(tmp, "demo-out")
    t0 = time.perf_counter()
    proc = subprocess.Popen([sys.executable, DEMO, "--out", out_dir, src],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read().decode("utf-8", "replace")
    _, status, use = os.wait4(proc.pid, 0)
    proc.returncode = os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status)
    proc.stderr.close()
    took = time.perf_counter() - t0
    if proc.returncode != 0:
        print("%s: failed (exit %d) %s" % (label, proc.returncode, " ".join(err.split())))
        return
    print("%s: %.2f s, peak memory %.0f MB" % (label, took, use.ru_maxrss / 1024.0))


def measure_build_check():
    """Times scripts/build --demo with everything up to date (scripts/bench has just built):
    the check that every run of scripts/demo makes first."""
    t0 = time.perf_counter()
    proc = subprocess.run([os.path.join(ROOT, "scripts", "build"), "--demo"],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    took = time.perf_counter() - t0
    if proc.returncode != 0:
        print("scripts/build --demo, up to date: failed (exit %d)" % proc.returncode)
        return
    print("scripts/build --demo, up to date: %.2f s" % took)


def main():
    measure_build_check()
    with tempfile.TemporaryDirectory() as tmp:
        corner = os.path.join(tmp, "corner.xlsx")
        write_package(corner, ['<row r="1"><c r="A1" t="inlineStr"><is><t>top</t></is></c></row>',
                               '<row r="1048576"><c r="XFD1048576"><v>42</v></c></row>'])
        measure_demo(corner, tmp, "main job (scripts/demo.py) on cells A1 and XFD1048576 only")
        measure_sheets(tmp)
        src = os.path.join(tmp, "big.xlsx")
        write_xlsx(src)
        measure("xlsx 200000 x 5", src, tmp)
        measure_demo(src, tmp)
        os.unlink(src)
        if os.environ.get(SKIP_LARGE) == "1":
            print("xlsx 1048576 x 10 (numbers): skipped (%s=1)" % SKIP_LARGE)
            return 0
        write_package(src, number_rows(1048576, 10))
        measure("xlsx 1048576 x 10 (numbers)", src, tmp, saves=3)
    return 0


if __name__ == "__main__":
    sys.exit(main())
