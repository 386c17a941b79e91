"""VellumWorkbook's members against the stand-in library: results of every kind, static
members, the by-reference label of get_ole, stream arguments of every kind, the settings
and hook properties, the cast built-ins, construction and handle lifetimes."""
import base64
import hashlib
import io
import json
import unittest
import xml.etree.ElementTree as ET
import zipfile

import _svprobe
import orlask.sheetvellum as sv
from orlask import basalt
from support import LONE_SURROGATES, HandleAccounting, kept_text_refusal
from generated_support import CSV, WB, run_child, write_temp

VW = sv.VellumWorkbook
W = sv.WeftLoadFormat
StreamWrapper = sv._bindery._interop._StreamWrapper
PNG = b"\x89PNG\r\n\x1a\n" + bytes(range(256))
NO_CTOR = "type has no available constructor"


def workbook(data=CSV, uid=None):
    wb = VW()
    if uid is None:
        wb.import_excel_file(io.BytesIO(data), W.CSV)
    else:
        wb.import_excel_file(uid, io.BytesIO(data), W.CSV)
    return wb


def sheets(wb):
    return [(s["name"], s["rows"]) for s in json.loads(wb.export_to_json())["sheets"]]


def ole_json(uid, label):
    return json.dumps({"source": {"uid": uid}, "sheets": [{"name": "Sheet1", "rows": [["x"]]}],
                       "oles": [{"sheet": "Sheet1", "id": 1, "label": label,
                                 "data": base64.b64encode(b"OLE!").decode()},
                                {"sheet": "Sheet1", "id": 2, "label": None,
                                 "data": base64.b64encode(b"raw").decode()}]})


class ResultKindsTest(HandleAccounting, unittest.TestCase):
    def test_object_bool_and_none_results(self):
        wb = workbook(uid="kinds")
        self.assertIsNone(wb.get_json_str_by_uid("no such uid", None))
        self.assertEqual(json.loads(wb.get_json_str_by_uid("kinds", "f.csv"))["source"]["fileName"],
                         "f.csv")
        buf = io.BytesIO()
        self.assertIs(wb.json_to_stream_by_uid(buf, "kinds", None), True)
        self.assertEqual(json.loads(buf.getvalue().decode())["source"]["uid"], "kinds")
        self.assertIs(wb.json_to_stream_by_uid(io.BytesIO(), "no such uid", None), False)
        self.assertIs(wb.check_in_cache_for_collaborative("kinds"), True)
        self.assertIs(wb.check_in_cache_for_collaborative("no such uid"), False)

        self.assertEqual(json.loads(wb.lazy_loading_json_str("kinds", "Sheet1"))["sheet"]["name"],
                         "Sheet1")
        buf = io.BytesIO()
        self.assertIsNone(wb.lazy_loading_stream(buf, None, "Sheet1"))
        self.assertEqual(json.loads(buf.getvalue().decode())["sheet"]["name"], "Sheet1")
        with self.assertRaises(RuntimeError) as cm:
            wb.lazy_loading_json_str("kinds", "Nope")
        self.assertTrue(str(cm.exception).startswith("Proxy error(System.ArgumentException): "))

    def test_update_merge_and_json_round_trip(self):
        wb = workbook(uid="edits")
        ack = json.loads(wb.update_cell(p='{"cell": "B3", "value": 9}', uid="edits"))
        self.assertEqual((ack["ok"], ack["uid"], ack["cell"], ack["value"]), (True, "edits", "B3", 9))
        self.assertEqual(sheets(wb)[0][1][2], ["nut", 9])
        wb.merge_excel_file_from_json(None, json.dumps({"sheets": [{"name": "Sheet1",
                                                                    "rows": [["merged"]]}]}))
        self.assertEqual(sheets(wb)[0][1][0][0], "merged")

        copy = VW()
        self.assertIsNone(copy.import_excel_file_from_json(wb.export_to_json()))
        self.assertEqual(sheets(copy), sheets(wb))
        with self.assertRaises(RuntimeError):
            copy.import_excel_file_from_json("{not json")

    def test_update_cell_reads_whole_sheet_ranges_by_their_cells(self):
        # 150 ranges of the whole sheet but its first row (about 2 KB of formula) over a sheet
        # of six cells; the formula in that row does not read itself.
        for name, expected in (("SUM", 150 * 8), ("COUNT", 150 * 2), ("AVERAGE", 4), ("MIN", 3)):
            with self.subTest(name):
                wb = workbook(uid="whole-sheet")
                formula = "=%s(%s)" % (name, ",".join(["A2:XFD1048576"] * 150))
                ack = json.loads(wb.update_cell(json.dumps({"cell": "D1", "value": formula}),
                                                "whole-sheet"))
                self.assertEqual((ack["value"], ack["formula"]), (expected, formula))

    def test_update_cell_calculates_the_formulas_reading_the_cell(self):
        wb = workbook(b"1\n2\n", uid="reread")
        ack = json.loads(wb.update_cell('{"cell": "A3", "value": "=SUM(A1:A2)"}', "reread"))
        self.assertEqual((ack["value"], ack["changed"]), (3, []))
        ack = json.loads(wb.update_cell('{"cell": "A1", "value": 10}', "reread"))
        name = ack["sheet"]
        self.assertEqual((ack["value"], ack["changed"], ack["notCalculated"], ack["circular"]),
                         (10, [{"sheet": name, "cell": "A3", "value": 12}], [], []))
        self.assertEqual(sheets(wb), [(name, [[10], [2], [12]])])
        # The saved file holds the new value, as calculated, and reads back so.
        buf = io.BytesIO()
        wb.save_to_xlsx(buf)
        with zipfile.ZipFile(io.BytesIO(buf.getvalue())) as z:
            sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
            self.assertNotIn(b"calcPr", z.read("xl/workbook.xml"))
        ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
        a3 = sheet.find(".//m:c[@r='A3']", ns)
        self.assertEqual((a3.findtext("m:f", namespaces=ns), a3.findtext("m:v", namespaces=ns)), ("SUM(A1:A2)", "12"))
        back = VW()
        back.import_excel_file(io.BytesIO(buf.getvalue()), W.XLSX)
        self.assertEqual(sheets(back)[0][1], [[10], [2], [12]])

        # Formulas reading one another end at 0, as applications show them, and are named.
        ack = json.loads(wb.update_cell('{"cell": "A2", "value": "=SUM(A1:A3)"}', "reread"))
        self.assertEqual((ack["value"], ack["changed"], sorted(c["cell"] for c in ack["circular"])),
                         (0, [{"sheet": name, "cell": "A3", "value": 0}], ["A2", "A3"]))

    def test_update_cell_names_every_formula_it_leaves_with_an_old_value(self):
        # B1 is no formula the engine calculates and C1 reads it; D1 makes its reference as
        # it runs, so any edit may change it; E1 reads A1 alone.
        cells = {"A1": 1, "B1": 2, "C1": 2, "D1": 1, "E1": 1}
        formulas = {"B1": "=A1*2", "C1": "=SUM(B1)", "D1": '=SUM(INDIRECT("A1"))', "E1": "=SUM(A1)"}
        for cell, kept, changed in (("A1", ["B1", "C1", "D1"], [("E1", 10)]),
                                    ("F1", ["D1"], [])):
            with self.subTest(cell):
                wb = VW()
                wb.import_excel_file_from_json(json.dumps({"sheets": [{"name": "S", "cells": cells, "formulas": formulas}]}))
                ack = json.loads(wb.update_cell(json.dumps({"cell": cell, "value": 10}), None))
                self.assertEqual((sorted(c["cell"] for c in ack["notCalculated"]),
                                  [(c["cell"], c["value"]) for c in ack["changed"]]), (kept, changed))
                # They keep their values, and a saved file asks applications to calculate them.
                self.assertEqual(sheets(wb)[0][1][0][1:4], [2, 2, 1])
                buf = io.BytesIO()
                wb.save_to_xlsx(buf)
                with zipfile.ZipFile(io.BytesIO(buf.getvalue())) as z:
                    self.assertIn(b'fullCalcOnLoad="1"', z.read("xl/workbook.xml"))

    def test_update_cell_gives_error_values_and_refuses_formulas_past_the_limits(self):
        wb = workbook(uid="errors")
        # D1 is an average of nothing; SUM and MAX give its error, COUNT skips it.
        for cell, formula, expected in (("D1", "=AVERAGE(E1:E9)", "#DIV/0!"), ("D2", "=SUM(B2:B3, D1)", "#DIV/0!"),
                                        ("D3", "=MAX(B2:D2)", "#DIV/0!"), ("D4", "=COUNT(B2:B3, D1:D3)", 2)):
            with self.subTest(formula):
                ack = json.loads(wb.update_cell(json.dumps({"cell": cell, "value": formula}), "errors"))
                self.assertEqual(ack["value"], expected)
        buf = io.BytesIO()
        wb.save_to_xlsx(buf)
        with zipfile.ZipFile(buf) as z:
            sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
        ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
        saved = {c.get("r"): (c.get("t"), c.findtext("m:v", namespaces=ns))
                 for c in sheet.iterfind(".//m:c", ns) if c.get("r")[0] == "D"}
        self.assertEqual(saved, {"D1": ("e", "#DIV/0!"), "D2": ("e", "#DIV/0!"), "D3": ("e", "#DIV/0!"),
                                 "D4": (None, "2")})

        # Past 255 arguments the edit is refused, quoting the formula's start, and changes nothing.
        before = wb.export_to_json()
        for formula, why in (("=SUM(%s)" % ",".join(["1"] * 256), "gives a function more than 255 arguments"),
                             ("=SUM(%s)" % ",".join(["1"] * (1 << 20)), "has 2097156 characters; a formula has at "
                                                                        "most 8192")):
            with self.subTest(why):
                with self.assertRaises(RuntimeError) as cm:
                    wb.update_cell(json.dumps({"cell": "D2", "value": formula}), "errors")
                self.assertEqual(str(cm.exception), "Proxy error(System.NotSupportedException): The formula "
                                                    "'%s\u2026' %s." % (formula[:48], why))
                self.assertEqual(wb.export_to_json(), before)

    def test_error_json_and_uids_keep_every_string_width(self):
        wb = VW()
        for text in ("plain", "caf\xe9", "\u03a9\u4e2d", "\U0001F600 x", ""):
            with self.subTest(text=text):
                self.assertEqual(json.loads(wb.error_json(text))["error"], text)
                uid = hashlib.sha256(text.encode("utf-8")).hexdigest()[:32]
                self.assertEqual(VW.get_uid_for_file(text), uid)
        self.assertIsNone(json.loads(wb.error_json(None))["error"])

    def test_weft_load_format_results_are_members(self):
        cases = [(".csv", W.CSV), (".xlsx", W.XLSX), (".tsv", W.TSV), (".xls", W.EXCEL_97_TO_2003),
                 (".bogus", W.UNKNOWN)]
        for ext, member in cases:
            with self.subTest(ext):
                r = VW.get_weft_load_format(ext)
                self.assertIs(type(r), W)
                self.assertIs(r, member)
        self.assertIs(VW.get_weft_load_format(extension=".tsv"), W.TAB_DELIMITED)


class StaticMembersTest(HandleAccounting, unittest.TestCase):
    def test_same_on_class_and_instance(self):
        wb = VW()
        self.assertEqual(wb.get_uid_for_file("a.csv"), VW.get_uid_for_file(file_name="a.csv"))
        self.assertIs(wb.get_weft_load_format(".csv"), VW.get_weft_load_format(".csv"))
        self.assertEqual(VW.cache_imp, wb.cache_imp)
        self.assertIsInstance(VW.cache_imp, sv.WeftCacheForStream)
        self.assertIsInstance(wb.calculate_engine, sv.WeftAbstractCalculationEngine)
        self.assertIsInstance(VW.update_monitor, sv.WeftUpdateMonitor)
        self.assertIs(type(VW.__dict__["cache_imp"]), sv._FieldDescrType)

    def test_image_url_base(self):
        self.addCleanup(VW.set_image_url_base, "/vellum/image/")
        self.assertIsNone(VW.set_image_url_base("https://x/"))
        self.assertEqual(VW.get_image_url("u", "p", "/"), "https://x/u/p")
        self.assertEqual(VW().get_image_url("u", "p", ""), "https://x/up")
        # A base .NET could not give back as it was is refused, and the base stays.
        for base in LONE_SURROGATES:
            with self.assertRaises(ValueError) as cm:
                VW.set_image_url_base(base)
            self.assertEqual(str(cm.exception), kept_text_refusal(base, "the image URL base"))
            self.assertEqual(VW.get_image_url("u", "p", "/"), "https://x/u/p")
        with self.assertRaises(RuntimeError) as cm:
            VW.get_image_url("u", "p", None)
        self.assertIn("(Parameter 'delimiter')", str(cm.exception))

    def test_static_properties_are_written_only_by_their_setters(self):
        for name, setter in (("cache_imp", VW.set_cache_imp),
                             ("calculate_engine", VW.set_calculate_engine),
                             ("update_monitor", VW.set_update_monitor)):
            with self.subTest(name):
                saved = getattr(VW, name)
                self.addCleanup(setter, saved)
                with self.assertRaises(TypeError):
                    setattr(VW, name, None)
                with self.assertRaises(AttributeError):
                    setattr(VW(), name, None)
                self.assertIsNone(setter(None))
                self.assertIsNone(getattr(VW, name))
                self.assertIsNone(setter(saved))
                self.assertEqual(getattr(VW(), name), saved)
        with self.assertRaises(TypeError) as cm:
            VW.set_cache_imp(1)
        self.assertEqual(str(cm.exception), "can't build WeftCacheForStream value from 'int'")
        # Another managed class wrapper is asked about: a workbook is no cache.
        with self.assertRaises(TypeError) as cm:
            VW.set_update_monitor(VW())
        self.assertEqual(str(cm.exception),
                         "can't build WeftUpdateMonitor value from 'orlask.sheetvellum.VellumWorkbook'")

    def test_cache_hook_round_trip(self):
        wb = workbook(uid="cached")
        cache = VW.cache_imp
        self.assertIs(cache.is_existed("cached"), False)
        self.assertIsNone(wb.save_to_cache_with_file_name("cached", "book.xlsx", None))
        self.assertIs(cache.is_existed(uid="cached"), True)
        stream = cache.load_stream("cached")
        self.assertIs(type(stream), StreamWrapper)
        self.assertEqual(stream.read(2), b"PK")
        self.assertIsNone(cache.load_stream("no such uid"))
        self.assertIsInstance(cache.get_file_url("cached"), str)
        saved = VW.cache_imp
        VW.set_cache_imp(None)
        self.addCleanup(VW.set_cache_imp, saved)
        with self.assertRaises(RuntimeError) as cm:
            wb.save_to_cache_with_file_name("cached", None, None)
        self.assertTrue(str(cm.exception).startswith(
            "Proxy error(System.InvalidOperationException): "))


class StreamArgumentTest(HandleAccounting, unittest.TestCase):
    def test_every_stream_kind_gives_the_same_workbook(self):
        path = write_temp(self, ".csv", CSV)
        holder = workbook(uid="images")
        pic = json.loads(holder.insert_image("images", None, io.BytesIO(CSV), None))["picId"]
        expected = sheets(workbook())
        makers = [("BytesIO", lambda: io.BytesIO(CSV)),
                  ("buffered file", lambda: open(path, "rb")),
                  ("raw file", lambda: open(path, "rb", buffering=0)),
                  ("BytesAsStream", lambda: basalt.BytesAsStream(CSV)),
                  ("managed stream", lambda: VW.get_image_stream("images", pic))]
        for name, make in makers:
            with self.subTest(name):
                stream = make()
                wb = VW()
                wb.import_excel_file(stream, W.CSV)
                self.assertEqual(sheets(wb), expected)
                if hasattr(stream, "close"):
                    stream.close()
        with self.assertRaises(TypeError) as cm:
            VW().import_excel_file(filestream=io.StringIO("a"), format=W.CSV)
        self.assertEqual(cm.exception.args[0][-1], "can't build Stream from '_io.StringIO'")

    def test_xlsx_written_to_a_python_file_reads_back(self):
        wb = workbook()
        buf = io.BytesIO()
        wb.save_to_xlsx(buf)
        for fmt in (W.XLSX, W.AUTO):
            with self.subTest(fmt):
                back = VW()
                back.import_excel_file(io.BytesIO(buf.getvalue()), fmt)
                self.assertEqual(sheets(back)[0][1], sheets(wb)[0][1])

    def test_images_through_streams(self):
        wb = workbook(uid="pictures")
        answer = json.loads(wb.insert_image("pictures", None, io.BytesIO(PNG), None))
        stream = VW.get_image_stream("pictures", answer["picId"])
        self.assertIs(type(stream), StreamWrapper)
        self.assertEqual(stream.read(), PNG)
        copy = json.loads(wb.copy_image_or_shape("pictures", answer["picId"]))
        self.assertNotEqual(copy["picId"], answer["picId"])
        self.assertEqual(VW.get_image_stream(uid="pictures", picid=copy["picId"]).read(), PNG)
        self.assertIsNone(VW.get_image_stream("pictures", "no such picture"))
        url = "data:image/png;base64," + base64.b64encode(PNG).decode()
        by_url = json.loads(wb.insert_image("pictures", None, None, url))
        self.assertEqual(VW.get_image_stream("pictures", by_url["picId"]).read(), PNG)
        with self.assertRaises(RuntimeError) as cm:
            wb.insert_image("pictures", None, None, "https://example.invalid/a.png")
        self.assertTrue(str(cm.exception).startswith("Proxy error(System.NotSupportedException): "))


class ByReferenceTest(HandleAccounting, unittest.TestCase):
    def test_label_list_table(self):
        wb = VW()
        wb.import_excel_file_from_json(ole_json("oles", "stored"))

        class Labels(list):
            pass

        # (oleid, label list, result, list afterwards)
        cases = [(1, [], bytearray(b"OLE!"), ["stored"]),
                 (1, [None], bytearray(b"OLE!"), ["stored"]),
                 (1, ["x", "tail"], bytearray(b"OLE!"), ["stored", "tail"]),
                 (2, [], bytearray(b"raw"), [None]),
                 (2, ["x"], bytearray(b"raw"), ["x"]),
                 (9, ["kept"], None, ["kept"])]
        for oleid, labels, result, after in cases:
            with self.subTest(oleid=oleid, labels=list(labels)):
                self.assertEqual(wb.get_ole(None, "Sheet1", oleid, labels), result)
                self.assertEqual(labels, after)
        self.assertEqual(wb.get_ole(uid="oles", sheetname="Sheet1", oleid=2, label=["y"]),
                         bytearray(b"raw"))

        refusals = [([5], "can't build String from 'int'"),
                    (("x",), "argument should be empty list or list contains default value, not 'tuple'"),
                    (Labels(), "argument should be empty list or list contains default value, not 'Labels'"),
                    (None, "argument should be empty list or list contains default value, not 'NoneType'")]
        for labels, text in refusals:
            with self.subTest(labels=labels):
                with self.assertRaises(TypeError) as cm:
                    wb.get_ole(None, "Sheet1", 1, labels)
                self.assertEqual(str(cm.exception), text)

        labels = ["untouched"]
        with self.assertRaises(RuntimeError):
            wb.get_ole("no such uid", "Sheet1", 1, labels)
        self.assertEqual(labels, ["untouched"])

    def test_value_passed_in(self):
        body = r"""
wb = sv.VellumWorkbook()
wb.import_excel_file_from_json(%r)
for labels in ([], [None], ["x"], ["\u03a9"]):
    key = repr(labels)
    out[key] = journal.calls(wb.get_ole, None, "Sheet1", 1, labels)[1]
""" % ole_json("passed", "stored")
        out = run_child(body)
        for labels, value in (("[]", "null"), ("[None]", "null"), ("['x']", 's1:"x"'),
                              ("['\u03a9']", 's2:"\\u03A9"')):
            with self.subTest(labels):
                (line,) = out[labels]
                self.assertTrue(line.startswith(WB + "call_000_GetOle "), line)
                self.assertTrue(line.endswith(' s1:"Sheet1" 1 ' + value), line)


class SettingsPropertyTest(HandleAccounting, unittest.TestCase):
    def test_settings_wrappers(self):
        wb = VW()
        a, b = wb.settings, wb.settings
        self.assertIs(type(a), sv.WeftWorkbookSettings)
        self.assertTrue(a == b)
        self.assertIsNot(a, b)
        mine = sv.WeftWorkbookSettings()
        mine.author = "Ann \u03a9"
        wb.settings = mine
        self.assertEqual(wb.settings.author, "Ann \u03a9")
        self.assertTrue(wb.settings == mine)
        wb.settings = None
        self.assertIsNone(wb.settings)
        with self.assertRaises(TypeError) as cm:
            wb.settings = VW()
        self.assertEqual(str(cm.exception),
                         "can't build WeftWorkbookSettings value from 'orlask.sheetvellum.VellumWorkbook'")
        with self.assertRaises(AttributeError):
            del wb.settings

    def test_workbook_settings_properties(self):
        s = sv.WeftWorkbookSettings()
        bools = ["iteration", "force_full_calculate", "create_calc_chain", "re_calculate_on_open",
                 "precision_as_displayed", "date1904", "enable_macros", "check_custom_number_format"]
        for name in bools:
            with self.subTest(name):
                for value in (True, False):
                    setattr(s, name, value)
                    self.assertIs(getattr(s, name), value)
                with self.assertRaises(TypeError) as cm:
                    setattr(s, name, 1)
                self.assertEqual(str(cm.exception), "can't build bool from 'int'")
                with self.assertRaises(AttributeError):
                    delattr(s, name)
        s.max_iteration = 2 ** 31 - 1
        self.assertEqual(s.max_iteration, 2 ** 31 - 1)
        with self.assertRaises(OverflowError):
            s.max_iteration = 2 ** 31
        s.author = "Ann \U0001F600"
        for author in LONE_SURROGATES:
            with self.assertRaises(ValueError) as cm:
                s.author = author
            self.assertEqual(str(cm.exception), kept_text_refusal(author, "author"))
            self.assertEqual(s.author, "Ann \U0001F600")
        s.author = None
        self.assertIsNone(s.author)
        with self.assertRaises(TypeError):
            sv.WeftWorkbookSettings(1)
        with self.assertRaises(TypeError):
            sv.WeftWorkbookSettings(author="x")


class CastTest(HandleAccounting, unittest.TestCase):
    def test_cast_built_ins(self):
        wb = VW()
        self.assertEqual(tuple(wb._cast_from(object())), (0, None, True))
        self.assertEqual(tuple(VW._cast_as(None)), (0, None, True))
        self.assertEqual(tuple(VW._cast_as(1)), (0, None, True))
        self.assertEqual(tuple(VW._cast_to(1)), (0, None, True))
        code, value, _ = VW._cast_to(None)
        self.assertEqual((code, value), (1, None))
        code, value, _ = VW._cast_as(wb)
        self.assertEqual(code, 1)
        self.assertIs(type(value), VW)
        self.assertTrue(value == wb)
        code, value, _ = VW._cast_as(wb.settings)
        self.assertEqual((code, value), (0, None))
        code, value, _ = sv.WeftWorkbookSettings._cast_to(wb.settings)
        self.assertEqual(code, 1)
        self.assertIs(type(value), sv.WeftWorkbookSettings)
        self.assertIs(VW._is_assignable(wb), True)
        self.assertIs(VW._is_assignable(wb.settings), False)
        self.assertIs(VW._is_assignable(None), False)
        self.assertTrue(VW._reinterpret_obj(wb) == wb)
        # An object that cannot be reinterpreted as this class gives None, not an error.
        self.assertIsNone(VW._reinterpret_obj(wb.settings))
        with self.assertRaises(TypeError) as cm:
            VW._reinterpret_obj(1)
        self.assertEqual(str(cm.exception),
                         "_reinterpret_obj() expects a .Net Object argument, got a int object")
        self.assertEqual(VW._type_of().name, "Orlask.SheetVellum.VellumWorkbook")
        self.assertEqual(wb.get_type().name, "Orlask.SheetVellum.VellumWorkbook")
        self.assertEqual(sv.WeftCacheForStream._type_of().name, "Orlask.SheetVellum.WeftCacheForStream")
        # The hook objects are of managed subclasses of the declared types.
        self.assertEqual(VW.cache_imp.get_type().name, "Orlask.SheetVellum.MemoryCacheForStream")


class ConstructionAndLifetimeTest(HandleAccounting, unittest.TestCase):
    def test_constructors(self):
        self.assertEqual(repr(VW()), "VellumWorkbook(uid=null, file=null, sheets=1)")
        for args, kwargs in (((1,), {}), ((), {"x": 1})):
            with self.assertRaises(TypeError):
                VW(*args, **kwargs)
        for t in (sv.WeftCacheForStream, sv.WeftUpdateMonitor, sv.WeftAbstractCalculationEngine):
            with self.subTest(t.__name__):
                with self.assertRaises(TypeError) as cm:
                    t()
                self.assertEqual(str(cm.exception), NO_CTOR)
        with self.assertRaises(TypeError):
            class Sub(VW):  # noqa: F841 (the class statement is the test)
                pass

    def test_init_again_frees_the_previous_object(self):
        wb = workbook(uid="again")
        live = _svprobe.handle_counts()[0]
        wb.__init__()
        self.assertEqual(_svprobe.handle_counts()[0], live)
        self.assertEqual(json.loads(wb.export_to_json())["source"]["uid"], None)
        with self.assertRaises(TypeError):
            wb.__init__(1)

    def test_wrappers_free_their_handles(self):
        live = _svprobe.handle_counts()[0]
        wb = VW()
        settings = [wb.settings for _ in range(3)]
        self.assertEqual(_svprobe.handle_counts()[0], live + 4)
        del settings
        self.assertEqual(_svprobe.handle_counts()[0], live + 1)
        del wb
        self.assertEqual(_svprobe.handle_counts()[0], live)

    def test_instance_without_a_managed_object(self):
        empty = VW.__new__(VW)
        with self.assertRaises(ValueError):
            empty.error_json("x")
        with self.assertRaises(ValueError):
            empty.settings
        del empty


if __name__ == "__main__":
    unittest.main()
