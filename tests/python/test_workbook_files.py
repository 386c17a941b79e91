"""Workbooks as other software writes them, through the module and the main job: a shared
formula, ISO date cells, date-formatted cells and a picture kept through saving, a semicolon
CSV in Windows-1252, a sheet holding only its far corners (A1 and XFD1048576) and a cell
nested 200,000 elements deep. Each fixture is written here, a few cells large."""
import base64
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import orlask.sheetvellum as sv
from support import child_env

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(ROOT, "scripts", "demo.py")
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
DOCREL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKGREL = "http://schemas.openxmlformats.org/package/2006/relationships"


def write_xlsx(path, sheet_data, workbook_pr="", styles=None):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="r1" Type="%s/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>' % (PKGREL, DOCREL))
        z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s">%s<sheets><sheet name="Data" '
                   'sheetId="1" r:id="rA"/></sheets></workbook>' % (MAIN, DOCREL, workbook_pr))
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%s"><Relationship Id="rA" '
                   'Type="%s/worksheet" Target="worksheets/sheet1.xml"/>%s</Relationships>'
                   % (PKGREL, DOCREL, "" if styles is None else
                      '<Relationship Id="rS" Type="%s/styles" Target="styles.xml"/>' % DOCREL))
        if styles is not None:
            z.writestr("xl/styles.xml", '<styleSheet xmlns="%s">%s</styleSheet>' % (MAIN, styles))
        z.writestr("xl/worksheets/sheet1.xml",
                   '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, sheet_data))
    return path


def run_demo(args):
    env = dict(child_env(), PYTHONIOENCODING="utf-8")
    p = subprocess.Popen([sys.executable, DEMO] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = p.communicate(timeout=300)   # a hang, not a slow machine
    return p.returncode, out.decode("utf-8"), err.decode("utf-8")


class WorkbookFilesTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sv-files-")
        self.addCleanup(shutil.rmtree, self.tmp)

    def exported(self, path):
        wb = sv.VellumWorkbook()
        wb.import_excel_file(path)
        return wb, json.loads(wb.export_to_json())["sheets"][0]

    def test_shared_formula_and_iso_dates(self):
        path = write_xlsx(os.path.join(self.tmp, "book.xlsx"),
                          '<row r="1"><c r="A1" t="d"><v>2024-03-01</v></c><c r="B1" t="d"><v>2024-03-02T12:00:00</v></c>'
                          '<c r="C1"><f t="shared" ref="C1:C3" si="0">A1+$B$1</f><v>0</v></c></row>'
                          '<row r="3"><c r="C3"><f t="shared" si="0"/></c></row>'
                          '<row r="4"><c r="A4"><f>SUM(A1:B1)</f></c></row>', '<workbookPr date1904="1"/>')
        wb, sheet = self.exported(path)
        self.assertEqual(sheet["rows"][0][:2], [43890, 43891.5])      # 1904 date system
        self.assertEqual(sheet["formulas"], {"C1": "=A1+$B$1", "C3": "=A3+$B$1", "A4": "=SUM(A1:B1)"})
        saved = os.path.join(self.tmp, "saved.xlsx")
        wb.save_to_xlsx(saved)
        self.assertEqual(self.exported(saved)[1]["formulas"], sheet["formulas"])

    def test_dates_and_pictures_survive_saving(self):
        path = write_xlsx(os.path.join(self.tmp, "dates.xlsx"),
                          '<row r="1"><c r="A1" s="1"><v>44197</v></c><c r="B1"><v>44197</v></c></row>',
                          styles='<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs>')
        wb, sheet = self.exported(path)
        self.assertEqual((sheet["rows"], sheet["formats"]), ([[44197, 44197]], {"A1": "yyyy-mm-dd"}))
        html = os.path.join(self.tmp, "dates.html")
        wb.save_to_html(html)
        with io.open(html, encoding="utf-8") as f:
            self.assertIn('<tr><td class="n">2021-01-01</td><td class="n">44197</td></tr>', f.read())
        png = b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03rest"
        wb.insert_image(None, '{"row": 3, "col": 1}', io.BytesIO(png), None)
        saved = os.path.join(self.tmp, "saved.xlsx")
        wb.save_to_xlsx(saved)
        back = sv.VellumWorkbook()
        back.import_excel_file(saved)
        again = json.loads(back.export_to_json())
        self.assertEqual(again["sheets"][0]["formats"], {"A1": "yyyy-mm-dd"})
        self.assertEqual([(i["sheet"], i["row"], i["col"], i["contentType"], base64.b64decode(i["data"]))
                          for i in again["images"]], [("Data", 3, 1, "image/png", png)])
        # A picture xlsx cannot hold refuses the save, by name, and nothing is written.
        pic = json.loads(wb.insert_image(None, None, io.BytesIO(b"not a picture"), None))["picId"]
        refused = os.path.join(self.tmp, "refused.xlsx")
        with self.assertRaises(RuntimeError) as cm:
            wb.save_to_xlsx(refused)
        self.assertIn("NotSupportedException", str(cm.exception))
        self.assertIn(pic + " (application/octet-stream", str(cm.exception))
        self.assertFalse(os.path.exists(refused))

    def test_semicolon_csv_in_windows_1252(self):
        path = os.path.join(self.tmp, "prices.csv")
        with open(path, "wb") as f:
            f.write("name;price;zip\r\n\u0160teverjan;5\u20ac;08123\r\nTrieste;7;34100\r\n".encode("cp1252"))
        rows = self.exported(path)[1]["rows"]
        self.assertEqual(rows, [["name", "price", "zip"], ["\u0160teverjan", "5\u20ac", "08123"],
                                ["Trieste", 7, 34100]])

    def test_far_corner_sheet_through_the_main_job(self):
        path = write_xlsx(os.path.join(self.tmp, "corner.xlsx"),
                          '<row r="1"><c r="A1" t="inlineStr"><is><t>top</t></is></c></row>'
                          '<row r="1048576"><c r="XFD1048576"><v>42</v></c></row>')
        out_dir = os.path.join(self.tmp, "out")
        # The work follows the cells, not the sheet's extent: the output stays small (the
        # main job's time on this sheet is a row of scripts/bench).
        status, out, err = run_demo(["--out", out_dir, path])
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn('"XFD1048576": 42', out)
        edit = json.loads(out.split("update_cell ", 1)[1].splitlines()[0])
        self.assertEqual(edit["cell"], "A2")
        for ext in ("xlsx", "html", "pdf"):
            self.assertLess(os.path.getsize(os.path.join(out_dir, "corner." + ext)), 20000, ext)

    def test_deeply_nested_cell_is_refused_at_once(self):
        depth = 200000
        path = write_xlsx(os.path.join(self.tmp, "nested.xlsx"),
                          '<row r="1"><c r="A1" t="inlineStr"><is>%s%s</is></c></row>'
                          % ("<r>" * depth, "</r>" * depth))
        self.assertLess(os.path.getsize(path), 10000)
        # The refusal names the depth at which the reading stopped, 64 of 200,000 levels.
        status, out, err = run_demo(["--out", self.tmp, path])
        self.assertEqual(status, 1, out)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("cannot import %s: " % path, err)
        self.assertIn("nests XML elements more than 64 levels deep", err)
        # In this process too.
        with self.assertRaises(RuntimeError) as cm:
            sv.VellumWorkbook().import_excel_file(path)
        self.assertIn("nests XML elements more than 64 levels deep", str(cm.exception))


if __name__ == "__main__":
    unittest.main()
