"""Helpers of the tests that write xlsx fixtures and read what the library saved (no tests
here): a one-sheet package written as other software writes it, and each saved cell's
number format."""
import xml.etree.ElementTree as ET
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
DOCREL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKGREL = "http://schemas.openxmlformats.org/package/2006/relationships"


def write_xlsx(path, sheet_data, workbook_pr="", styles=None, parts=(), layout="", names=""):
    """An xlsx of one sheet, "Data", whose layout (the worksheet's elements before its
    sheetData) is given; names are the workbook's definedNames element, parts further
    (name, text or bytes) pairs."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in parts:
            z.writestr(name, content)
        z.writestr("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="r1" Type="%s/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>' % (PKGREL, DOCREL))
        z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s">%s<sheets><sheet name="Data" '
                   'sheetId="1" r:id="rA"/></sheets>%s</workbook>' % (MAIN, DOCREL, workbook_pr, names))
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%s"><Relationship Id="rA" '
                   'Type="%s/worksheet" Target="worksheets/sheet1.xml"/>%s</Relationships>'
                   % (PKGREL, DOCREL, "" if styles is None else
                      '<Relationship Id="rS" Type="%s/styles" Target="styles.xml"/>' % DOCREL))
        if styles is not None:
            z.writestr("xl/styles.xml", '<styleSheet xmlns="%s">%s</styleSheet>' % (MAIN, styles))
        z.writestr("xl/worksheets/sheet1.xml",
                   '<worksheet xmlns="%s">%s<sheetData>%s</sheetData></worksheet>' % (MAIN, layout, sheet_data))
    return path


def saved_formats(z):
    """Each styled cell's number format in the first sheet of the xlsx open as z (a ZipFile):
    reference -> ("built-in", id), or ("own", code) for a numFmts entry numbered from 164."""
    M = "{%s}" % MAIN
    styles = ET.fromstring(z.read("xl/styles.xml"))
    codes = dict((int(f.get("numFmtId")), f.get("formatCode")) for f in styles.iter(M + "numFmt"))
    xfs = [int(x.get("numFmtId")) for x in styles.find(M + "cellXfs").findall(M + "xf")]
    result = {}
    for c in ET.fromstring(z.read("xl/worksheets/sheet1.xml")).iter(M + "c"):
        if c.get("s") is not None:
            i = xfs[int(c.get("s"))]
            result[c.get("r")] = ("own", codes[i]) if i >= 164 else ("built-in", i)
    return result
