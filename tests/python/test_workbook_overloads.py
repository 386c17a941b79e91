"""VellumWorkbook's overloaded methods against the stand-in library: which overload each
argument list reaches (told by the managed journal in a child, or by what the workbook
echoes in its JSON), the all-fail list, and a managed failure ending the chain."""
import io
import json
import unittest

import orlask.sheetvellum as sv
from support import HandleAccounting
from generated_support import CSV, entry, run_child, write_temp

W = sv.WeftLoadFormat
PROXY_NULL = "Proxy error(System.ArgumentNullException): Value cannot be null. (Parameter '%s')"

# (arguments of import_excel_file, overload reached, journal arguments after the handle)
IMPORT_CASES = [
    ('("a.csv")', "002", 's1:"a.csv"'),
    ('("a", "b.csv")', "001", 's1:"a" s1:"b.csv"'),
    ('("a", "b.csv", "c")', "000", 's1:"a" s1:"b.csv" s1:"c"'),
    ("(None, None, None)", "000", "null null null"),
    ("(None, None)", "001", "null null"),
    ("(None)", "002", "null"),
    ("(file_name=None)", "002", "null"),
    ('(uid="u", file_name="x.csv")', "001", 's1:"u" s1:"x.csv"'),
    ('(password="p", file_name="x.csv", uid="u")', "000", 's1:"u" s1:"x.csv" s1:"p"'),
    ("(f(), W.CSV)", "006", "k2:py 1"),
    ('("u", f(), W.XLSX)', "004", 's1:"u" k2:py 6'),
    ('(f(), W.CSV, "p")', "005", 'k2:py 1 s1:"p"'),
    ('("u", f(), W.TSV, "p")', "003", 's1:"u" k2:py 11 s1:"p"'),
    ("(filestream=f(), format=W.CSV)", "006", "k2:py 1"),
    ("(format=W.CSV, filestream=f())", "006", "k2:py 1"),
    ("(None, W.CSV)", "006", "k0:0 1"),
    ("(f(), W.CSV | W.XLSX)", "006", "k2:py 7"),
]

# (call on the workbook wb, entry points journaled, outcome type)
OTHER_CASES = [
    ("wb.save_to_excel_file(None)", ["call_000_SaveToExcelFile"], "RuntimeError"),
    ('wb.save_to_excel_file("out.unknown")', ["call_001_SaveToExcelFile"], "RuntimeError"),
    ("wb.save_to_pdf(None)", ["call_000_SaveToPdf"], "RuntimeError"),
    ("wb.save_to_pdf(f())", ["call_001_SaveToPdf"], "ok"),
    ("wb.save_to_xlsx(f())", ["call_001_SaveToXlsx"], "ok"),
    ("wb.save_to_html(None)", ["call_000_SaveToHtml"], "RuntimeError"),
    ("wb.export_to_json()", ["call_001_ExportToJson"], "ok"),
    ("wb.export_to_json(None)", ["call_000_ExportToJson"], "ok"),
    ("wb.export_to_json(filename='x')", ["call_000_ExportToJson"], "ok"),
    ("sv.VellumWorkbook(1)", [], "TypeError"),
    ("sv.VellumWorkbook(x=1)", [], "TypeError"),
    ("sv.VellumWorkbook()", ["ctor_000_VellumWorkbook"], "ok"),
    ("wb.import_excel_file(f(), 6)", [], "TypeError"),
    ("wb.import_excel_file()", [], "TypeError"),
    ("wb.get_ole(None, 'Sheet1', 1, [5])", [], "TypeError"),
]


class JournaledOverloadTest(unittest.TestCase):
    """One child runs every case with the journal on."""

    @classmethod
    def setUpClass(cls):
        body = r"""
W = sv.WeftLoadFormat
wb = sv.VellumWorkbook()
def f():
    return io.BytesIO(b"a,b\n1,2\n")
for expr in %r:
    out["import" + expr] = journal.calls(eval("lambda: wb.import_excel_file" + expr))
for expr in %r:
    out[expr] = journal.calls(eval("lambda: " + expr))
def delete_settings():
    del wb.settings
out["del"] = journal.calls(delete_settings)
def set_settings(value):
    wb.settings = value
out["settings=None"] = journal.calls(set_settings, None)
out["settings=1"] = journal.calls(set_settings, 1)
""" % ([c[0] for c in IMPORT_CASES], [c[0] for c in OTHER_CASES])
        cls.out = run_child(body)

    def test_import_excel_file_reaches_its_overload(self):
        for expr, number, args in IMPORT_CASES:
            with self.subTest(expr):
                result, lines = self.out["import" + expr]
                self.assertEqual(len(lines), 1, lines)
                name, handle, rest = lines[0].split(" ", 2)
                self.assertEqual(entry(name), "call_%s_ImportExcelFile" % number)
                self.assertEqual(rest, args)
                # The stand-in opens no "a.csv": only the stream forms of CSV/TSV succeed.
                self.assertEqual(result[0], "ok" if number in ("003", "005", "006") and
                                 "None" not in expr and "|" not in expr else "RuntimeError",
                                 result)

    def test_the_chosen_overload_ends_the_chain(self):
        for expr, entries, kind in OTHER_CASES:
            with self.subTest(expr):
                result, lines = self.out[expr]
                self.assertEqual([entry(l.split(" ", 1)[0]) for l in lines], entries)
                self.assertEqual(result[0], kind, result)
        self.assertEqual(self.out["wb.save_to_excel_file(None)"][0][1], PROXY_NULL % "stream")
        self.assertEqual(self.out["wb.save_to_pdf(None)"][0][1], PROXY_NULL % "path")
        self.assertEqual(self.out["wb.save_to_html(None)"][0][1], PROXY_NULL % "path")

    def test_settings_accessors(self):
        (kind, _), lines = self.out["del"]
        self.assertEqual((kind, lines), ("AttributeError", []))
        (kind, _), lines = self.out["settings=1"]
        self.assertEqual((kind, lines), ("TypeError", []))
        (kind, _), lines = self.out["settings=None"]
        self.assertEqual(kind, "ok")
        self.assertEqual([l.split(" ")[0] for l in lines], [WB_SET_SETTINGS])
        self.assertTrue(lines[0].endswith(" h0"), lines)


WB_SET_SETTINGS = "WrpCs_VellumWo_AB11F15D.set_Settings"


class OverloadTest(HandleAccounting, unittest.TestCase):
    def source(self, wb, *args):
        return json.loads(wb.export_to_json(*args))["source"]

    def test_path_overloads_echo_their_arguments(self):
        path = write_temp(self, ".csv", CSV)
        # Without a uid, the file name's and a number of this process.
        own = sv.VellumWorkbook.get_uid_for_file(path) + "-"
        cases = [((path,), own, False),
                 (("u1", path), "u1", False),
                 (("u2", path, "secret"), "u2", True),
                 ((None, path, None), own, False)]
        for args, uid, password in cases:
            with self.subTest(args=args):
                wb = sv.VellumWorkbook()
                self.assertIsNone(wb.import_excel_file(*args))
                src = self.source(wb)
                if uid == own:
                    self.assertRegex(src["uid"], "^" + own + "[0-9]+$")
                    uid = src["uid"]
                self.assertEqual(src, {"uid": uid, "fileName": path, "format": "CSV",
                                       "passwordSupplied": password})

    def test_stream_overloads_echo_their_arguments(self):
        cases = [(lambda s: (s, W.CSV), None, False),
                 (lambda s: ("u", s, W.CSV), "u", False),
                 (lambda s: (s, W.CSV, "pw"), None, True),
                 (lambda s: ("u", s, W.CSV, "pw"), "u", True)]
        for args, uid, password in cases:
            with self.subTest(uid=uid, password=password):
                wb = sv.VellumWorkbook()
                wb.import_excel_file(*args(io.BytesIO(CSV)))
                src = self.source(wb)
                self.assertEqual(src["passwordSupplied"], password)
                self.assertEqual(src["fileName"], None)
                if uid is None:
                    self.assertRegex(src["uid"], "^stream-[0-9a-f]{32}-[0-9]+$")
                else:
                    self.assertEqual(src["uid"], uid)

    def test_export_to_json_overloads(self):
        path = write_temp(self, ".csv", CSV)
        wb = sv.VellumWorkbook()
        wb.import_excel_file(path)
        self.assertEqual(self.source(wb)["fileName"], path)
        self.assertEqual(self.source(wb, None)["fileName"], None)
        self.assertEqual(self.source(wb, "other.xlsx")["fileName"], "other.xlsx")

    def test_all_overloads_failing_give_one_list(self):
        wb = sv.VellumWorkbook()
        with self.assertRaises(TypeError) as cm:
            wb.import_excel_file()
        (texts,) = cm.exception.args
        self.assertIs(type(texts), list)
        self.assertEqual(len(texts), 7)
        self.assertTrue(all(type(t) is str for t in texts))

        with self.assertRaises(TypeError) as cm:
            wb.import_excel_file(io.StringIO(), W.CSV)
        (texts,) = cm.exception.args
        string, stream = "can't build String from '_io.StringIO'", "can't build Stream from '_io.StringIO'"
        self.assertEqual([texts[i] for i in (0, 1, 3, 4, 5, 6)],
                         [string, string, string, string, stream, stream])
        self.assertIs(type(texts[2]), str)  # the parser's own text: too many arguments

        with self.assertRaises(TypeError) as cm:
            wb.import_excel_file(io.BytesIO(CSV), 6)
        (texts,) = cm.exception.args
        self.assertEqual(texts[5:], ["can't build WeftLoadFormat value from 'int'"] * 2)
        self.assertEqual(texts[0], "can't build String from '_io.BytesIO'")

        with self.assertRaises(TypeError) as cm:
            wb.save_to_pdf(1)
        self.assertEqual(cm.exception.args, (["can't build String from 'int'",
                                              "can't build Stream from 'int'"],))
        with self.assertRaises(TypeError) as cm:
            wb.export_to_json(1)
        self.assertEqual(len(cm.exception.args[0]), 2)
        self.assertEqual(cm.exception.args[0][0], "can't build String from 'int'")

    def test_single_overload_errors_stand_as_raised(self):
        wb = sv.VellumWorkbook()
        with self.assertRaises(TypeError) as cm:
            wb.update_cell(1, None)
        self.assertEqual(cm.exception.args, ("can't build String from 'int'",))
        with self.assertRaises(TypeError) as cm:
            wb.json_to_stream(io.StringIO(), "x")
        self.assertEqual(str(cm.exception), "can't build Stream from '_io.StringIO'")
        with self.assertRaises(TypeError) as cm:
            wb.json_to_stream(sv.VellumWorkbook(), "x")
        self.assertEqual(str(cm.exception),
                         "can't build Stream from 'orlask.sheetvellum.VellumWorkbook'")
        with self.assertRaises(OverflowError):
            wb.get_ole(None, "Sheet1", 2 ** 31, [])
        for bad in ((), ("a", "b"), ("a",) * 3):
            with self.assertRaises(TypeError):
                wb.error_json(*bad)

    def test_save_overloads_write_their_formats(self):
        wb = sv.VellumWorkbook()
        wb.import_excel_file(io.BytesIO(CSV), W.CSV)
        for method, head in (("save_to_excel_file", b"PK"), ("save_to_xlsx", b"PK"),
                             ("save_to_pdf", b"%PDF-")):
            with self.subTest(method):
                buf = io.BytesIO()
                self.assertIsNone(getattr(wb, method)(buf))
                self.assertTrue(buf.getvalue().startswith(head))
                path = write_temp(self, ".xlsx", b"")
                getattr(wb, method)(path)
                with open(path, "rb") as f:
                    self.assertTrue(f.read().startswith(head))
        buf = io.BytesIO()
        wb.save_to_html(stream=buf)
        self.assertIn(b"<table", buf.getvalue())
        with self.assertRaises(RuntimeError) as cm:
            wb.save_to_excel_file("workbook.ods")
        self.assertTrue(str(cm.exception).startswith("Proxy error(System.NotSupportedException): "))


if __name__ == "__main__":
    unittest.main()
