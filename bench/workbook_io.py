"""Import and export of a large xlsx through orlask.sheetvellum: a 200,000 x 5 workbook
(numbers, shared-string text, booleans and a formula column) is imported, exported to JSON
and saved as xlsx, each timed, in a child process whose peak resident memory is reported.
Run through scripts/bench; not a test.
"""
import os
import subprocess
import sys
import tempfile
import time
import zipfile

ROWS = 200000
COLS = 5

CHILD = r"""
import json, resource, sys, time
import orlask.sheetvellum as sv
src, out = sys.argv[1], sys.argv[2]
wb = sv.VellumWorkbook()
t0 = time.perf_counter()
wb.import_excel_file(src)
t1 = time.perf_counter()
text = wb.export_to_json()
t2 = time.perf_counter()
wb.save_to_xlsx(out)
t3 = time.perf_counter()
del text
use = resource.getrusage(resource.RUSAGE_SELF)
print(json.dumps({"import": t1 - t0, "json": t2 - t1, "xlsx": t3 - t2,
                  "cpu": use.ru_utime + use.ru_stime, "peak_mb": use.ru_maxrss / 1024.0}))
"""


def write_xlsx(path, rows=ROWS):
    """A plain package as spreadsheet applications write it (shared strings, row/cell refs)."""
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
    sheet = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>']
    for r in range(1, rows + 1):
        sheet.append('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d" t="s"><v>%d</v></c>'
                     '<c r="C%d"><v>%s</v></c><c r="D%d" t="b"><v>%d</v></c>'
                     '<c r="E%d"><f>A%d*2</f><v>%d</v></c></row>'
                     % (r, r, r, r, r % len(words), r, r * 0.25, r, r & 1, r, r, 2 * r))
    sheet.append("</sheetData></worksheet>")
    sst = ('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">%s</sst>'
           % "".join("<si><t>%s</t></si>" % w for w in words))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml",
                   '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                   '<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships/worksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
        z.writestr("xl/sharedStrings.xml", sst)
        z.writestr("xl/worksheets/sheet1.xml", "".join(sheet))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "big.xlsx")
        write_xlsx(src)
        proc = subprocess.run([sys.executable, "-c", CHILD, src, os.path.join(tmp, "out.xlsx")],
                              stdout=subprocess.PIPE, universal_newlines=True)
        if proc.returncode != 0:
            print("xlsx %d x %d: failed (exit %d)" % (ROWS, COLS, proc.returncode))
            return 1
        import json
        r = json.loads(proc.stdout.strip().splitlines()[-1])
        print("xlsx %d x %d: import %.2f s, export JSON %.2f s, save xlsx %.2f s, "
              "total %.2f s (process CPU %.2f s), peak memory %.0f MB"
              % (ROWS, COLS, r["import"], r["json"], r["xlsx"],
                 r["import"] + r["json"] + r["xlsx"], r["cpu"], r["peak_mb"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
