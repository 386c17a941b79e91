"""Number formats through the module: a currency cell as writers store it (built-in id 7,
no code of its own), an East Asian date (id 27) and a file's own yyyy-mm-dd beside built-in
14 keep their formats through JSON, html and a saved xlsx."""
import io
import json
import os
import shutil
import tempfile
import unittest
import zipfile

import orlask.sheetvellum as sv
from xlsx_support import saved_formats, write_xlsx

CURRENCY = '"$"#,##0.00_);("$"#,##0.00)'


class NumberFormatTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sv-numfmt-")
        self.addCleanup(shutil.rmtree, self.tmp)

    def test_builtin_and_own_formats_survive_saving(self):
        # Styles: 1 = built-in 7 (currency), 2 = built-in 27 (East Asian date),
        # 3 = built-in 14, 4 = the file's own yyyy-mm-dd.
        path = write_xlsx(
            os.path.join(self.tmp, "formats.xlsx"),
            '<row r="1"><c r="A1" s="1"><v>1234.5</v></c><c r="B1" s="2"><v>45292</v></c>'
            '<c r="C1" s="3"><v>45306</v></c><c r="D1" s="4"><v>45306</v></c></row>',
            styles='<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts>'
                   '<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="7"/><xf numFmtId="27"/>'
                   '<xf numFmtId="14"/><xf numFmtId="164"/></cellXfs>')
        expected = {"A1": ("built-in", 7), "B1": ("built-in", 27), "C1": ("built-in", 14), "D1": ("own", "yyyy-mm-dd")}
        wb = sv.VellumWorkbook()
        wb.import_excel_file(path)
        for round_trip in range(2):
            sheet = json.loads(wb.export_to_json())["sheets"][0]
            self.assertEqual(sheet["formats"], {"A1": CURRENCY, "B1": "yyyy-mm-dd", "C1": "yyyy-mm-dd", "D1": "yyyy-mm-dd"})
            html = os.path.join(self.tmp, "formats%d.html" % round_trip)
            wb.save_to_html(html)
            with io.open(html, encoding="utf-8") as f:
                self.assertIn('<tr><td class="n">$1,234.50 </td><td class="n">2024-01-01</td>'
                              '<td class="n">2024-01-15</td><td class="n">2024-01-15</td></tr>', f.read())
            saved = os.path.join(self.tmp, "saved%d.xlsx" % round_trip)
            wb.save_to_xlsx(saved)
            with zipfile.ZipFile(saved) as z:
                self.assertEqual(saved_formats(z), expected)
            wb = sv.VellumWorkbook()
            wb.import_excel_file(saved)


if __name__ == "__main__":
    unittest.main()
