"""Workbooks as other software writes them, through the module and the main job: a shared
formula, ISO date cells, date-formatted cells and a picture kept through saving, array
formulas (a dynamic one among them) and error values kept through saving, an SVG
(beside its PNG, and alone) and a WebP picture, a semicolon CSV in Windows-1252, a sheet
holding only its far corners (A1 and XFD1048576), a cell nested 200,000 elements deep,
pictures placed absolutely, by a cell and offsets and between two cells, at a size of their own,
a sheet's row heights and column widths, hidden ones among them, with a picture between them,
a workbook's default font and defined names (and a table, named where a save leaves it out),
and a CSV whose name is longer than a sheet's. Each fixture is written here, a few cells large."""
import base64
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

import orlask.sheetvellum as sv
from support import child_env
from xlsx_support import DOCREL, MAIN, PKGREL, saved_formats, write_xlsx

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(ROOT, "scripts", "demo.py")
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"


def saved_cells(z):
    """The cells of the first sheet of the xlsx open as z: reference -> (t, cm, its number
    format as saved_formats reads it, (the formula's t, ref and text), its cached value);
    None for what it lacks."""
    sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    formats = saved_formats(z) if "xl/styles.xml" in z.namelist() else {}
    cells = {}
    for c in sheet.iter("{%s}c" % MAIN):
        f, v = c.find("{%s}f" % MAIN), c.find("{%s}v" % MAIN)
        cells[c.get("r")] = (c.get("t"), c.get("cm"), formats.get(c.get("r")),
                             None if f is None else (f.get("t"), f.get("ref"), f.text), None if v is None else v.text)
    return cells


def shown_size(z):
    """The height and width in EMU that a spreadsheet application shows the first two-cell
    picture of the first sheet of the xlsx open as z at: the rows and columns it spans by the
    sheet's layout (hidden ones none; 12700 EMU to the point, 7 px of 9525 EMU to a character;
    15 pt rows and 8-character columns where the sheet gives no default), less the offsets
    into its first ones, plus those into its last ones."""
    sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    anchor = ET.fromstring(z.read("xl/drawings/drawing1.xml"))[0]
    fmt = sheet.find("{%s}sheetFormatPr" % MAIN)
    fmt = {} if fmt is None else fmt.attrib
    rows = dict((int(r.get("r")) - 1, r.attrib) for r in sheet.iter("{%s}row" % MAIN))
    cols = [c.attrib for c in sheet.iter("{%s}col" % MAIN)]

    def height(i):
        a = rows.get(i, {})
        return 0 if a.get("hidden") == "1" else float(a.get("ht", fmt.get("defaultRowHeight", 15)))

    def width(i):
        default = float(fmt.get("defaultColWidth", float(fmt.get("baseColWidth", 8)) + 5 / 7.0))
        for a in cols:
            if int(a["min"]) - 1 <= i <= int(a["max"]) - 1:
                return 0 if a.get("hidden") == "1" else float(a.get("width", default))
        return default

    def corner(name, part):
        return int(anchor.find("{%s}%s/{%s}%s" % (XDR, name, XDR, part)).text)
    rows_spanned = range(corner("from", "row"), corner("to", "row"))
    cols_spanned = range(corner("from", "col"), corner("to", "col"))
    return (round(sum(height(i) for i in rows_spanned) * 12700) - corner("from", "rowOff") + corner("to", "rowOff"),
            round(sum(width(i) for i in cols_spanned) * 7 * 9525) - corner("from", "colOff") + corner("to", "colOff"))


def child_stderr(script, *args):
    """What a script run by a child interpreter writes to stderr, where the library says what
    a save left out (the runtime writes to its own copy of the descriptor, so this process
    cannot catch it)."""
    env = dict(child_env(), PYTHONIOENCODING="utf-8")
    p = subprocess.Popen([sys.executable, "-c", script] + list(args), env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = p.communicate(timeout=300)
    return p.returncode, err.decode("utf-8")


def drawn_xlsx(path):
    """A sheet with an SVG beside its PNG at D8, a WebP picture at B2 and a lone SVG at C3,
    stored as current spreadsheet applications store them."""
    svg_ns = "http://schemas.microsoft.com/office/drawing/2016/SVG/main"

    def anchor(row, col, rid, svg_rid=None):
        ext = ("" if svg_rid is None else
               '<a:extLst><a:ext uri="{96DAC541-7B7A-43D3-8B79-37D633B846F1}"><asvg:svgBlip '
               'xmlns:asvg="%s" r:embed="%s"/></a:ext></a:extLst>' % (svg_ns, svg_rid))
        return ('<xdr:twoCellAnchor><xdr:from><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d'
                '</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:pic><xdr:blipFill><a:blip r:embed="%s">'
                '%s</a:blip></xdr:blipFill></xdr:pic><xdr:clientData/></xdr:twoCellAnchor>' % (col, row, rid, ext))

    def rels(*targets):
        return '<Relationships xmlns="%s">%s</Relationships>' % (PKGREL, "".join(
            '<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (i, DOCREL, t, target) for i, t, target in targets))

    drawing = ('<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
               'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s">%s%s%s</xdr:wsDr>'
               % (DOCREL, anchor(7, 3, "p", "s"), anchor(1, 1, "w"), anchor(2, 2, "v")))
    return write_xlsx(path, '<row r="1"><c r="A1"><v>1</v></c></row>', parts=[
        ("xl/worksheets/_rels/sheet1.xml.rels", rels(("d", "drawing", "../drawings/drawing1.xml"))),
        ("xl/drawings/drawing1.xml", drawing),
        ("xl/drawings/_rels/drawing1.xml.rels", rels(("p", "image", "../media/image1.png"),
                                                     ("s", "image", "../media/image1.svg"),
                                                     ("w", "image", "../media/image2.webp"),
                                                     ("v", "image", "../media/image3.svg"))),
        ("xl/media/image1.png", PNG), ("xl/media/image1.svg", SVG), ("xl/media/image2.webp", WEBP),
        ("xl/media/image3.svg", SVG)])


PNG = b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03rest"
SVG = b'<svg xmlns="http://www.w3.org/2000/svg" width="2" height="3"/>'
WEBP = b"RIFF\x16\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0\x04\0\0\x02\0\0"
LONE_SVG = "pic3 (an SVG picture without the PNG that an xlsx drawing shows in its place)"


def picture_parts(drawing, png=PNG):
    """The parts of a first sheet's drawing `drawing` whose picture, related as "p", is `png`."""
    rels = '<Relationships xmlns="%s"><Relationship Id="%%s" Type="%s/%%s" Target="%%s"/></Relationships>' % (PKGREL, DOCREL)
    return [("xl/worksheets/_rels/sheet1.xml.rels", rels % ("d", "drawing", "../drawings/drawing1.xml")),
            ("xl/drawings/drawing1.xml", drawing),
            ("xl/drawings/_rels/drawing1.xml.rels", rels % ("p", "image", "../media/image1.png")),
            ("xl/media/image1.png", png)]


def run_demo(args):
    env = dict(child_env(), PYTHONIOENCODING="utf-8")
    p = subprocess.Popen([sys.executable, DEMO] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = p.communicate(timeout=300)   # a hang, not a slow machine
    return p.returncode, out.decode("utf-8"), err.decode("utf-8")


def arrays_xlsx(path):
    """A1:A2 an array formula, C1:C2 a dynamic array (cm 1: the metadata record saying so),
    D1 an error constant, E1 a formula whose cached result is an error."""
    cells = ('<row r="1"><c r="A1"><f t="array" ref="A1:A2">B1:B2*2</f><v>2</v></c><c r="B1"><v>1</v></c>'
             '<c r="C1" cm="1"><f t="array" ref="C1:C2">SEQUENCE(2)</f><v>1</v></c>'
             '<c r="D1" t="e"><v>#N/A</v></c><c r="E1" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>'
             '<row r="2"><c r="A2"><v>4</v></c><c r="B2"><v>2</v></c><c r="C2"><v>2</v></c>'
             '<c r="D2" t="b"><f>ISERROR(D1)</f><v>1</v></c></row>')
    metadata = ('<metadata xmlns="%s" xmlns:xda="%s"><metadataTypes count="1"><metadataType name="XLDAPR"/>'
                '</metadataTypes><futureMetadata name="XLDAPR" count="1"><bk><extLst>'
                '<ext uri="{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}"><xda:dynamicArrayProperties fDynamic="1" '
                'fCollapsed="0"/></ext></extLst></bk></futureMetadata><cellMetadata count="1"><bk><rc t="1" v="0"/>'
                '</bk></cellMetadata></metadata>'
                % (MAIN, "http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray"))
    return write_xlsx(path, cells, parts=[("xl/metadata.xml", metadata)])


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
        png = PNG
        wb.insert_image(None, '{"row": 3, "col": 1}', io.BytesIO(png), None)
        saved = os.path.join(self.tmp, "saved.xlsx")
        wb.save_to_xlsx(saved)
        back = sv.VellumWorkbook()
        back.import_excel_file(saved)
        again = json.loads(back.export_to_json())
        self.assertEqual(again["sheets"][0]["formats"], {"A1": "yyyy-mm-dd"})
        self.assertEqual([(i["sheet"], i["row"], i["col"], i["contentType"], base64.b64decode(i["data"]))
                          for i in again["images"]], [("Data", 3, 1, "image/png", png)])
        # A picture xlsx cannot hold is left out, said by name on stderr; the rest is saved
        # and the picture stays in the workbook.
        partial = os.path.join(self.tmp, "partial.xlsx")
        status, err = child_stderr(
            "import io, json, sys, orlask.sheetvellum as sv\n"
            "wb = sv.VellumWorkbook()\n"
            "wb.import_excel_file(sys.argv[1])\n"
            "wb.insert_image(None, None, io.BytesIO(b'not a picture'), None)\n"
            "wb.save_to_xlsx(sys.argv[2])\n"
            "assert len(json.loads(wb.export_to_json())['images']) == 2\n",
            saved, partial)
        self.assertEqual((status, err), (0, "warning: the xlsx '%s' leaves out pic2 (application/octet-stream is not "
                                            "a picture format an xlsx drawing shows); it stays in the workbook.\n"
                                         % partial))
        kept = json.loads(self.exported(partial)[0].export_to_json())["images"]
        self.assertEqual([i["contentType"] for i in kept], ["image/png"])

    def test_array_formulas_and_errors_survive_saving(self):
        path = arrays_xlsx(os.path.join(self.tmp, "arrays.xlsx"))
        wb, sheet = self.exported(path)
        # The JSON shows errors as their codes and array formulas by their text, as any.
        self.assertEqual(sheet["rows"], [[2, 1, 1, "#N/A", "#DIV/0!"], [4, 2, 2, True]])
        self.assertEqual(sheet["formulas"],
                         {"A1": "=B1:B2*2", "C1": "=SEQUENCE(2)", "E1": "=1/0", "D2": "=ISERROR(D1)"})
        saved = os.path.join(self.tmp, "saved.xlsx")
        wb.save_to_xlsx(saved)
        with zipfile.ZipFile(saved) as z:
            got = saved_cells(z)
            rels = z.read("xl/_rels/workbook.xml.rels").decode("utf-8")
            self.assertIn(b"XLDAPR", z.read("xl/metadata.xml"))
        self.assertEqual(got, {
            "A1": (None, None, None, ("array", "A1:A2", "B1:B2*2"), "2"), "B1": (None, None, None, None, "1"),
            "C1": (None, "1", None, ("array", "C1:C2", "SEQUENCE(2)"), "1"), "D1": ("e", None, None, None, "#N/A"),
            "E1": ("e", None, None, (None, None, "1/0"), "#DIV/0!"), "A2": (None, None, None, None, "4"),
            "B2": (None, None, None, None, "2"), "C2": (None, None, None, None, "2"),
            "D2": ("b", None, None, (None, None, "ISERROR(D1)"), "1")})
        self.assertIn('Target="metadata.xml"', rels)
        # Read back, it shows the same; saved again, it is the same package.
        back, again = self.exported(saved)
        self.assertEqual((again["rows"], again["formulas"]), (sheet["rows"], sheet["formulas"]))
        resaved = os.path.join(self.tmp, "resaved.xlsx")
        back.save_to_xlsx(resaved)
        with open(saved, "rb") as a, open(resaved, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_update_cell_changes_an_array_whole_and_a_refused_edit_changes_nothing(self):
        wb, _ = self.exported(arrays_xlsx(os.path.join(self.tmp, "arrays.xlsx")))

        def state():
            path = os.path.join(self.tmp, "state.xlsx")
            wb.save_to_xlsx(path)
            with open(path, "rb") as f:
                return wb.export_to_json(), f.read()

        def edit(cell, value):
            return json.loads(wb.update_cell(json.dumps({"cell": cell, "value": value}), None))

        before = state()
        # (cell, value, the error's start): a cell of an array other than its first (A2 of an
        # entered array, C2 of a dynamic one), a formula the engine does not know (on an
        # array's first cell too), a reference to a sheet the workbook lacks.
        for cell, value, error in [
                ("A2", 99, "Proxy error(System.InvalidOperationException): "
                           "Cannot change part of an array: A2 is inside the array A1:A2."),
                ("C2", "=SUM(B1:B2)", "Proxy error(System.InvalidOperationException): "
                                      "Cannot change part of an array: C2 is inside the array C1:C2."),
                ("A1", "=B1+B2", "Proxy error(System.NotSupportedException): The formula '=B1+B2' is not supported"),
                ("B1", "=B1+B2", "Proxy error(System.NotSupportedException): The formula '=B1+B2' is not supported"),
                ("C1", "=SUM(Nope!B1:B2)", "Proxy error(System.ArgumentException): The formula refers to a sheet")]:
            with self.subTest(cell=cell, value=value):
                with self.assertRaises(RuntimeError) as cm:
                    edit(cell, value)
                self.assertTrue(str(cm.exception).startswith(error), str(cm.exception))
                self.assertEqual(state(), before)
        # An edit of an array's first cell replaces the array: that cell a plain formula or a
        # value, the others empty, in the JSON and the saved file (no metadata part left).
        self.assertEqual(edit("A1", "=SUM(B1:B2)")["value"], 3)
        self.assertEqual(edit("C1", 5)["value"], 5)
        sheet = json.loads(wb.export_to_json())["sheets"][0]
        self.assertEqual(sheet["rows"], [[3, 1, 5, "#N/A", "#DIV/0!"], [None, 2, None, True]])
        self.assertEqual(sheet["formulas"], {"A1": "=SUM(B1:B2)", "E1": "=1/0", "D2": "=ISERROR(D1)"})
        saved = os.path.join(self.tmp, "saved.xlsx")
        wb.save_to_xlsx(saved)
        with zipfile.ZipFile(saved) as z:
            got = saved_cells(z)
            self.assertNotIn("xl/metadata.xml", z.namelist())
        self.assertEqual(got, {
            "A1": (None, None, None, (None, None, "SUM(B1:B2)"), "3"), "B1": (None, None, None, None, "1"),
            "C1": (None, None, None, None, "5"), "D1": ("e", None, None, None, "#N/A"),
            "E1": ("e", None, None, (None, None, "1/0"), "#DIV/0!"), "B2": (None, None, None, None, "2"),
            "D2": ("b", None, None, (None, None, "ISERROR(D1)"), "1")})
        # The former arrays' cells are plain cells now.
        self.assertEqual(edit("A2", 99)["value"], 99)

    def test_what_the_main_job_saves_computes_and_shows_what_its_source_did(self):
        # An array formula over A1:A2, an error constant (C1) and a formula whose cached result
        # is an error (D1), currency cells (E1:E2, built-in id 7, no numFmts entry, as writers
        # store it) and a picture placed absolutely, shown at 173 x 55 px.
        cells = ('<row r="1"><c r="A1"><f t="array" ref="A1:A2">B1:B2*2</f><v>2</v></c><c r="B1"><v>1</v></c>'
                 '<c r="C1" t="e"><v>#N/A</v></c><c r="D1" t="e"><f>1/0</f><v>#DIV/0!</v></c>'
                 '<c r="E1" s="1"><v>1234.5</v></c></row>'
                 '<row r="2"><c r="A2"><v>4</v></c><c r="B2"><v>2</v></c><c r="E2" s="1"><v>-1234.5</v></c></row>')
        drawing = ('<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
                   'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s"><xdr:absoluteAnchor>'
                   '<xdr:pos x="3200400" y="1905000"/><xdr:ext cx="1647825" cy="523875"/><xdr:pic><xdr:blipFill>'
                   '<a:blip r:embed="p"/></xdr:blipFill></xdr:pic><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>'
                   % DOCREL)
        path = write_xlsx(os.path.join(self.tmp, "kept.xlsx"), cells,
                          styles='<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="7"/></cellXfs>',
                          parts=picture_parts(drawing))
        out_dir = os.path.join(self.tmp, "out")
        status, out, err = run_demo(["--out", out_dir, path])
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn('"#N/A"', out)
        saved = os.path.join(out_dir, "kept.xlsx")
        with zipfile.ZipFile(saved) as z:
            got = saved_cells(z)
            anchors = list(ET.fromstring(z.read("xl/drawings/drawing1.xml")))
            self.assertEqual(z.read("xl/media/image1.png"), PNG)
        self.assertEqual(got, {
            "A1": (None, None, None, ("array", "A1:A2", "B1:B2*2"), "2"), "B1": (None, None, None, None, "1"),
            "C1": ("e", None, None, None, "#N/A"), "D1": ("e", None, None, (None, None, "1/0"), "#DIV/0!"),
            "E1": (None, None, ("built-in", 7), None, "1234.5"), "A2": (None, None, None, None, "4"),
            "B2": (None, None, None, None, "2"), "E2": (None, None, ("built-in", 7), None, "-1234.5"),
            "A3": (None, None, None, (None, None, "SUM(A2:A2)"), "4")})       # the main job's edit
        self.assertEqual([(a.tag.split("}")[1], [(e.tag.split("}")[1], sorted(e.attrib.items())) for e in a
                                                 if e.tag.split("}")[1] in ("pos", "ext")]) for a in anchors],
                         [("absoluteAnchor", [("pos", [("x", "3200400"), ("y", "1905000")]),
                                              ("ext", [("cx", "1647825"), ("cy", "523875")])])])
        with io.open(os.path.join(out_dir, "kept.html"), encoding="utf-8") as f:
            html = f.read()
        for shown in ("#N/A", "#DIV/0!", "$1,234.50", "($1,234.50)"):
            self.assertIn(shown, html)
        # Read back, the saved file shows what the source did, with the edit.
        wb, sheet = self.exported(saved)
        self.assertEqual((sheet["rows"], sheet["formulas"]),
                         ([[2, 1, "#N/A", "#DIV/0!", 1234.5], [4, 2, None, None, -1234.5], [4]],
                          {"A1": "=B1:B2*2", "D1": "=1/0", "A3": "=SUM(A2:A2)"}))

    def test_svg_and_webp_pictures_through_the_main_job(self):
        path = drawn_xlsx(os.path.join(self.tmp, "drawn.xlsx"))
        out_dir = os.path.join(self.tmp, "out")
        status, out, err = run_demo(["--out", out_dir, path])
        saved = os.path.join(out_dir, "drawn.xlsx")
        self.assertEqual((status, err), (0, "warning: the xlsx '%s' leaves out %s; it stays in the workbook.\n"
                                         % (saved, LONE_SVG)), out)
        for ext, head in (("xlsx", b"PK\x03\x04"), ("html", b"<"), ("pdf", b"%PDF-")):
            self.assertIn("  %-4s %s" % (ext, os.path.join(out_dir, "drawn." + ext)), out)
            with open(os.path.join(out_dir, "drawn." + ext), "rb") as f:
                self.assertTrue(f.read().lstrip().startswith(head), ext)
        # The JSON the demo printed keeps all three; the saved xlsx the two it can hold.
        printed = out[out.index("{"):]
        for text in ('"contentType": "image/svg+xml"', '"contentType": "image/webp"', '"svg": '):
            self.assertIn(text, printed)
        back = sv.VellumWorkbook()
        back.import_excel_file(saved)
        images = json.loads(back.export_to_json())["images"]
        self.assertEqual([(i["row"], i["col"], i["contentType"], base64.b64decode(i["data"]),
                           base64.b64decode(i["svg"]) if "svg" in i else None) for i in images],
                         [(7, 3, "image/png", PNG, SVG), (1, 1, "image/webp", WEBP, None)])

    def test_pictures_keep_their_place_and_shown_size(self):
        # A 240 x 240 px PNG shown at 173 x 55 px: placed absolutely, by a cell and offsets into
        # it, and between two cells.
        xdr = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
        a = "http://schemas.openxmlformats.org/drawingml/2006/main"
        size = '<xdr:ext cx="1647825" cy="523875"/>'
        pic = ('<xdr:pic><xdr:blipFill><a:blip r:embed="p"/></xdr:blipFill><xdr:spPr><a:xfrm><a:off x="0" y="0"/>'
               '<a:ext cx="1647825" cy="523875"/></a:xfrm></xdr:spPr></xdr:pic><xdr:clientData/>')

        def cell(name, col, col_off, row, row_off):
            return ('<xdr:%s><xdr:col>%d</xdr:col><xdr:colOff>%d</xdr:colOff><xdr:row>%d</xdr:row>'
                    '<xdr:rowOff>%d</xdr:rowOff></xdr:%s>' % (name, col, col_off, row, row_off, name))
        anchors = ('<xdr:absoluteAnchor><xdr:pos x="3200400" y="1905000"/>%s%s</xdr:absoluteAnchor>' % (size, pic),
                   '<xdr:oneCellAnchor>%s%s%s</xdr:oneCellAnchor>' % (cell("from", 2, 95250, 3, 47625), size, pic),
                   '<xdr:twoCellAnchor editAs="oneCell">%s%s%s</xdr:twoCellAnchor>'
                   % (cell("from", 1, 19050, 5, 28575), cell("to", 4, 0, 8, 9525), pic))
        png = b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\xf0\0\0\0\xf0rest"
        drawing = '<xdr:wsDr xmlns:xdr="%s" xmlns:a="%s" xmlns:r="%s">%s</xdr:wsDr>' % (xdr, a, DOCREL, "".join(anchors))
        path = write_xlsx(os.path.join(self.tmp, "placed.xlsx"), '<row r="1"><c r="A1"><v>1</v></c></row>',
                          parts=picture_parts(drawing, png))

        def places(drawing):
            """Each anchor: its kind and editAs, its corners, position and sizes."""
            keep = ("from", "to", "col", "colOff", "row", "rowOff", "pos", "ext", "off")
            return [[(e.tag.split("}")[1], sorted(e.attrib.items()), (e.text or "").strip())
                     for e in anchor.iter() if e is anchor or e.tag.split("}")[1] in keep]
                    for anchor in ET.fromstring(drawing)]

        with zipfile.ZipFile(path) as z:
            source = places(z.read("xl/drawings/drawing1.xml"))
        wb = sv.VellumWorkbook()
        wb.import_excel_file(path)
        saved = os.path.join(self.tmp, "saved.xlsx")
        wb.save_to_xlsx(saved)
        with zipfile.ZipFile(saved) as z:
            self.assertEqual(places(z.read("xl/drawings/drawing1.xml")), source)
            self.assertEqual(z.read("xl/media/image1.png"), png)
        back = sv.VellumWorkbook()
        back.import_excel_file(saved)
        self.assertEqual([(i["row"], i["col"]) for i in json.loads(back.export_to_json())["images"]],
                         [(0, 0), (3, 2), (5, 1)])

    def test_sheet_layout_and_picture_size_through_the_main_job(self):
        # Rows of 20 pt by default, row 1 30 pt high, row 2 hidden, rows 4 (where the main job
        # writes its sum) and 6 of their own height with no cells, row 6 hidden; column A wide,
        # B:C hidden; a picture between B2 and D6, its size set by the rows and columns it spans.
        layout = ('<sheetFormatPr baseColWidth="10" defaultRowHeight="20"/><cols><col min="1" max="1" '
                  'width="30.7109375" customWidth="1"/><col min="2" max="3" width="0" hidden="1" customWidth="1"/></cols>')
        cells = ('<row r="1" ht="30" customHeight="1"><c r="A1" t="inlineStr"><is><t>n</t></is></c></row>'
                 '<row r="2" hidden="1"><c r="A2"><v>3</v></c></row><row r="3"><c r="A3"><v>4</v></c></row>'
                 '<row r="4" ht="45" customHeight="1"/><row r="6" ht="12" hidden="1"/>')
        drawing = ('<xdr:wsDr xmlns:xdr="%s" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s">'
                   '<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>'
                   '<xdr:rowOff>9525</xdr:rowOff></xdr:from><xdr:to><xdr:col>3</xdr:col><xdr:colOff>95250</xdr:colOff>'
                   '<xdr:row>5</xdr:row><xdr:rowOff>19050</xdr:rowOff></xdr:to><xdr:pic><xdr:blipFill><a:blip r:embed="p"/>'
                   '</xdr:blipFill></xdr:pic><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>' % (XDR, DOCREL))
        path = write_xlsx(os.path.join(self.tmp, "laid.xlsx"), cells, layout=layout, parts=picture_parts(drawing))
        out_dir = os.path.join(self.tmp, "out")
        status, out, err = run_demo(["--out", out_dir, path])
        self.assertEqual((status, err), (0, ""), out)
        saved = os.path.join(out_dir, "laid.xlsx")
        with zipfile.ZipFile(saved) as z:
            sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
            shown = shown_size(z)
        with zipfile.ZipFile(path) as z:
            self.assertEqual(shown, shown_size(z))
        # Defaults and columns before the cells; each row with its height and state, the
        # main job's sum in row 4 and the rows without cells kept.
        self.assertEqual([e.tag.split("}")[1] for e in sheet], ["sheetFormatPr", "cols", "sheetData", "drawing"])
        self.assertEqual(sheet[0].attrib, {"baseColWidth": "10", "defaultRowHeight": "20"})
        self.assertEqual([c.attrib for c in sheet[1]],
                         [{"min": "1", "max": "1", "width": "30.7109375", "customWidth": "1"},
                          {"min": "2", "max": "3", "width": "0", "hidden": "1", "customWidth": "1"}])
        self.assertEqual([(dict(row.attrib), [c.get("r") for c in row]) for row in sheet[2]],
                         [({"r": "1", "ht": "30", "customHeight": "1"}, ["A1"]), ({"r": "2", "hidden": "1"}, ["A2"]),
                          ({"r": "3"}, ["A3"]), ({"r": "4", "ht": "45", "customHeight": "1"}, ["A4"]),
                          ({"r": "6", "ht": "12", "hidden": "1"}, [])])
        # A CSV's saved sheet carries the defaults the library lays out with.
        csv = os.path.join(self.tmp, "plain.csv")
        with open(csv, "w") as f:
            f.write("a,b\n1,2\n")
        wb = sv.VellumWorkbook()
        wb.import_excel_file(csv)
        wb.save_to_xlsx(os.path.join(self.tmp, "plain.xlsx"))
        with zipfile.ZipFile(os.path.join(self.tmp, "plain.xlsx")) as z:
            first = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))[0]
        self.assertEqual((first.tag, first.attrib), ("{%s}sheetFormatPr" % MAIN, {"baseColWidth": "8", "defaultRowHeight": "15"}))

    def test_default_font_and_defined_names_through_saving(self):
        # Arial 10 as the styles' first font; a print area, a name of the workbook and a hidden
        # constant scoped to the sheet; a table, which the library does not keep.
        styles = ('<fonts count="2"><font><sz val="10"/><name val="Arial"/><family val="2"/></font>'
                  '<font><b/><sz val="10"/><name val="Arial"/></font></fonts><cellXfs count="1"><xf numFmtId="0"/></cellXfs>')
        names = ('<definedNames><definedName name="_xlnm.Print_Area" localSheetId="0">Data!$A$1:$C$2</definedName>'
                 '<definedName name="Costs">Data!$A$1:$A$2</definedName>'
                 '<definedName name="Rate" localSheetId="0" hidden="1">0.5</definedName></definedNames>')
        table = '<table xmlns="%s" id="1" name="Costs_T" displayName="Costs_T" ref="A1:A2"/>' % MAIN
        path = write_xlsx(os.path.join(self.tmp, "named.xlsx"), '<row r="1"><c r="A1"><v>1</v></c></row>'
                          '<row r="2"><c r="A2"><v>2</v></c></row>', styles=styles, names=names, parts=[
                              ("xl/worksheets/_rels/sheet1.xml.rels", '<Relationships xmlns="%s"><Relationship Id="t" '
                               'Type="%s/table" Target="../tables/table1.xml"/></Relationships>' % (PKGREL, DOCREL)),
                              ("xl/tables/table1.xml", table)])
        saved = os.path.join(self.tmp, "saved.xlsx")
        # A formula naming them computes; the save names the table it leaves out.
        status, err = child_stderr(
            "import json, sys, orlask.sheetvellum as sv\n"
            "wb = sv.VellumWorkbook()\n"
            "wb.import_excel_file(sys.argv[1])\n"
            "edit = json.loads(wb.update_cell(json.dumps({'cell': 'B1', 'value': '=SUM(Costs,Rate)'}), None))\n"
            "assert edit['value'] == 3.5, edit\n"
            "assert json.loads(wb.export_to_json())['sheets'][0]['rows'][0] == [1, 3.5], wb.export_to_json()\n"
            "wb.save_to_xlsx(sys.argv[2])\n",
            path, saved)
        self.assertEqual((status, err), (0, "warning: the xlsx '%s' leaves out the tables 'Costs_T' (the library keeps "
                                            "their cells, not the tables).\n" % saved))
        with zipfile.ZipFile(saved) as z:
            font = ET.fromstring(z.read("xl/styles.xml")).find("{%s}fonts/{%s}font" % (MAIN, MAIN))
            book = ET.fromstring(z.read("xl/workbook.xml"))
            got = saved_cells(z)
        self.assertEqual([(e.tag.split("}")[1], e.get("val")) for e in font], [("sz", "10"), ("name", "Arial"), ("family", "2")])
        self.assertEqual([(n.attrib, n.text) for n in book.iter("{%s}definedName" % MAIN)],
                         [({"name": "_xlnm.Print_Area", "localSheetId": "0"}, "Data!$A$1:$C$2"),
                          ({"name": "Costs"}, "Data!$A$1:$A$2"), ({"name": "Rate", "localSheetId": "0", "hidden": "1"}, "0.5")])
        self.assertEqual(got["B1"], (None, None, None, (None, None, "SUM(Costs,Rate)"), "3.5"))
        # Read back, the names still compute; saved again, the same package.
        back, sheet = self.exported(saved)
        self.assertEqual(json.loads(back.update_cell(json.dumps({"cell": "C1", "value": "=MAX(Costs)"}), None))["value"], 2)
        back, _ = self.exported(saved)
        resaved = os.path.join(self.tmp, "resaved.xlsx")
        back.save_to_xlsx(resaved)
        with open(saved, "rb") as a, open(resaved, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_a_csv_names_its_sheet_alike_everywhere(self):
        path = os.path.join(self.tmp, "quarterly-results-2024-all-regions-final.csv")
        with open(path, "w") as f:
            f.write("a,b\n1,2\n")
        wb, sheet = self.exported(path)
        self.assertEqual(sheet["name"], "quarterly-results-2024-all-regi")
        saved = os.path.join(self.tmp, "saved.xlsx")
        wb.save_to_xlsx(saved)
        self.assertEqual(self.exported(saved)[1]["name"], sheet["name"])
        # A picture placed outside the sheet is refused at once, the workbook unchanged.
        before = wb.export_to_json()
        for place in ('{"row": -1, "col": 0}', '{"row": 0, "col": -1}'):
            with self.assertRaises(RuntimeError) as cm:
                wb.insert_image(None, place, io.BytesIO(PNG), None)
            self.assertIn("ArgumentOutOfRangeException", str(cm.exception))
        self.assertEqual(wb.export_to_json(), before)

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
