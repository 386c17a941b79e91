"""The wrapper classes of the spreadsheet library, called as the module calls them: through
entry points bound by name in the real runtime, with argument records built here (ctypes),
after importing the module so that its callbacks are registered: every entry point the
module binds exists, and the workbook's arguments, widths, file objects, out-records and
handles behave at this level too. The module's own tests cover the same paths through the
generated types; this one runs by CTest (library_entry_points) without them."""
import ctypes
import hashlib
import io
import json
import os
import shutil
import tempfile
import unittest

import orlask.sheetvellum  # noqa: F401  (starts the runtime and registers the callbacks)

ASM = b"WrpInterop.Orlask.SheetVellum"
PROBE_ASM = b"Orlask.StandIn.Probes"
NS = "WrpNs_Orlask.WrpNs_SheetVellum."
_WRAP = ctypes.CDLL([l.split()[-1] for l in open("/proc/self/maps") if "coreclrwrap" in l][0])


class PyStringArg(ctypes.Structure):
    _fields_ = [("length", ctypes.c_int32), ("width", ctypes.c_int32), ("data", ctypes.c_void_p)]


class VariantArg(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("payload", ctypes.c_void_p)]


class PyCollectionArg(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("payload", ctypes.c_void_p), ("type_id", ctypes.c_int64)]


P, PS, PV, PO = ctypes.c_void_p, ctypes.POINTER(PyStringArg), ctypes.POINTER(VariantArg), ctypes.py_object


def address(cls, method):
    p = ctypes.c_void_p()
    asm = PROBE_ASM if cls.endswith("Probes") else ASM
    rc = _WRAP.coreclr_wrap_create_delegate(asm, cls.encode(), method.encode(), ctypes.byref(p))
    if rc != 0:
        raise LookupError("%s::%s not bound (0x%08x)" % (cls, method, rc & 0xFFFFFFFF))
    return p.value


def entry(cls, method, restype, *argtypes):
    # PYFUNCTYPE: the GIL stays held and a Python error pending after the call is raised.
    return ctypes.PYFUNCTYPE(restype, *argtypes)(address(cls, method))


_keep = []


def s(text):
    """A PyStringArg over a copy of the text in the narrowest width that holds it."""
    if text is None:
        return ctypes.pointer(PyStringArg(-1, 0, None))
    top = max(map(ord, text)) if text else 0
    width, enc = (1, "latin-1") if top < 0x100 else (2, "utf-16-le") if top < 0x10000 else (4, "utf-32-le")
    buf = ctypes.create_string_buffer(text.encode(enc, "surrogatepass"))
    _keep.append(buf)
    return ctypes.pointer(PyStringArg(len(text), width, ctypes.addressof(buf)))


def pyfile(obj):
    return ctypes.pointer(VariantArg(2, id(obj)))


def handle(h):
    return ctypes.pointer(VariantArg(0, h))


WB = NS + "WrpCs_VellumWo_AB11F15D"
SERVICE = ("call_000_CheckInCacheForCollaborative call_000_UpdateCell call_000_DetailStreamJsonWithUid"
           " call_000_DetailStreamJson call_000_LazyLoadingStreamJson call_000_AddImageByURL call_000_CopyImage"
           " call_000_Load call_000_Image call_000_Ole call_000_ImageUrl call_000_GetFile call_000_Download")
ENTRY_POINTS = {
    WB: "ctor_000_VellumWorkbook " + " ".join("call_%03d_ImportExcelFile" % i for i in range(7)) +
        " call_000_ExportToJson call_001_ExportToJson call_000_SaveToExcelFile call_001_SaveToExcelFile"
        " call_000_SaveToPdf call_001_SaveToPdf call_000_SaveToXlsx call_001_SaveToXlsx call_000_SaveToHtml"
        " call_001_SaveToHtml call_000_JsonToStreamByUid call_000_JsonToStream call_000_LazyLoadingStream"
        " call_000_GetJsonStrByUid call_000_LazyLoadingJsonStr call_000_GetUidForFile"
        " call_000_ImportExcelFileFromJson call_000_MergeExcelFileFromJson call_000_SaveToCacheWithFileName"
        " call_000_GetImageStream call_000_GetOle call_000_CheckInCacheForCollaborative call_000_UpdateCell"
        " call_000_InsertImage call_000_CopyImageOrShape call_000_ErrorJson call_000_GetWeftLoadFormat"
        " call_000_GetImageUrl call_000_SetImageUrlBase get_Settings set_Settings getsa_CacheImp setsa_CacheImp"
        " getsa_CalculateEngine setsa_CalculateEngine getsa_UpdateMonitor setsa_UpdateMonitor",
    NS + "WrpCs_WeftWork_8F0D21E6": "ctor_000_WeftWorkbookSettings " + " ".join(
        "get_%s set_%s" % (n, n) for n in "MaxIteration Iteration ForceFullCalculate CreateCalcChain "
        "ReCalculateOnOpen PrecisionAsDisplayed Date1904 EnableMacros CheckCustomNumberFormat Author".split()),
    NS + "WrpCs_WeftCach_A144DBE6": "call_000_SaveStream call_000_LoadStream call_000_IsExisted call_000_GetFileUrl",
    NS + "WrpCs_WeftAbst_FD83B00D": "call_000_Calculate",
    NS + "WrpCs_WeftUpda_8FEA08F7": "call_000_AfterUpdate",
    NS + "WrpCs_WeftCalc_5BB4A13D": "call_000_GetParamValue call_000_GetParamText get_CalculatedValue"
        " set_CalculatedValue get_Row get_Column get_StringValue get_Value get_Formula get_SheetName"
        " get_FunctionName get_ParamCount",
    NS + "WrpCs_WeftRefe_58B61DBF": "call_000_GetValues call_000_GetValue get_IsExternalLink"
        " get_ExternalFileName get_SheetName get_IsArea get_EndColumn get_StartColumn get_EndRow get_StartRow",
    NS + "WrpCs_WeftCell_5303E4CA": "call_000_ToString get_Code",
    NS + "WrpCs_VellumSe_DE12C2E5": SERVICE,
    NS + "WrpCs_VellumCo_EA49F8D9": "ctor_000_VellumControllerBase",
}
# The interface has no btp_ReInterpretObj: its own list.
INTERFACE_ENTRY_POINTS = {
    NS + "WrpCs_IVellumS_A71C0512": SERVICE + " btp_TypeOf btp_CastTo btp_CastAs btp_IsAssignable",
}
CASTS = "btp_TypeOf btp_CastTo btp_ReInterpretObj btp_CastAs btp_IsAssignable"

ctor = entry(WB, "ctor_000_VellumWorkbook", P)
import_path = entry(WB, "call_002_ImportExcelFile", None, P, PS)
import_path3 = entry(WB, "call_000_ImportExcelFile", None, P, PS, PS, PS)
import_stream4 = entry(WB, "call_004_ImportExcelFile", None, P, PS, PV, ctypes.c_int)
export_named = entry(WB, "call_000_ExportToJson", PO, P, PS)
export = entry(WB, "call_001_ExportToJson", PO, P)
save_excel_stream = entry(WB, "call_000_SaveToExcelFile", None, P, PV)
save_xlsx_stream = entry(WB, "call_001_SaveToXlsx", None, P, PV)
save_pdf_path = entry(WB, "call_000_SaveToPdf", None, P, PS)
uid_for_file = entry(WB, "call_000_GetUidForFile", PO, PS)
from_json = entry(WB, "call_000_ImportExcelFileFromJson", None, P, PS)
image_stream = entry(WB, "call_000_GetImageStream", None, PS, PS, ctypes.POINTER(PyCollectionArg))
get_ole = entry(WB, "call_000_GetOle", PO, P, PS, PS, ctypes.c_int, PS, ctypes.POINTER(ctypes.c_void_p))
update_cell = entry(WB, "call_000_UpdateCell", PO, P, PS, PS)
insert_image = entry(WB, "call_000_InsertImage", PO, P, PS, PS, PV, PS)
error_json = entry(WB, "call_000_ErrorJson", PO, P, PS)
load_format = entry(WB, "call_000_GetWeftLoadFormat", ctypes.c_int, PS)
json_by_uid = entry(WB, "call_000_JsonToStreamByUid", ctypes.c_ubyte, P, PV, PS, PS)
get_settings = entry(WB, "get_Settings", P, P)
cast_as = entry(WB, "btp_CastAs", ctypes.c_int, P, ctypes.POINTER(ctypes.c_void_p))
cast_to = entry(WB, "btp_CastTo", ctypes.c_int, PV, ctypes.POINTER(ctypes.c_void_p))
is_assignable = entry(WB, "btp_IsAssignable", ctypes.c_int, P)
free_instance = entry("Orlask.Bindery.Interop.ExchangeHost", "FreeInstance", None, P)
live_handles = entry("Orlask.Bindery.Interop.StubProbes", "LiveHandles", ctypes.c_int)
bad_frees = entry("Orlask.Bindery.Interop.StubProbes", "BadFrees", ctypes.c_int)

CSV = "item,cost,paid\nrent,1200,TRUE\n\"caf\u00e9, lunch\",7.5,FALSE\n"


class WrapperEntryPointsTest(unittest.TestCase):
    def setUp(self):
        self.live, self.bad = live_handles(), bad_frees()
        self.dir = tempfile.mkdtemp()
        self.handles = []

    def tearDown(self):
        for h in self.handles:
            free_instance(h)
        shutil.rmtree(self.dir)
        self.assertEqual(live_handles(), self.live)
        self.assertEqual(bad_frees(), self.bad)

    def new(self):
        h = ctor()
        self.assertTrue(h)
        self.handles.append(h)
        return h

    def path(self, name, data):
        p = os.path.join(self.dir, name)
        with open(p, "wb") as f:
            f.write(data)
        return p

    def test_every_entry_point_binds(self):
        for cls, names in ENTRY_POINTS.items():
            for name in (names + " " + CASTS).split():
                address(cls, name)
        for cls, names in INTERFACE_ENTRY_POINTS.items():
            for name in names.split():
                address(cls, name)

    def test_arguments_reach_the_right_parameters(self):
        p = self.path("budget.csv", CSV.encode("utf-8"))
        h = self.new()
        import_path(h, s(p))
        src = json.loads(export(h))["source"]
        self.assertRegex(src.pop("uid"), "^%s-[0-9]+$" % hashlib.sha256(p.encode()).hexdigest()[:32])
        self.assertEqual(src, {"fileName": p, "format": "CSV", "passwordSupplied": False})
        self.assertEqual(uid_for_file(s(p)), hashlib.sha256(p.encode()).hexdigest()[:32])
        import_path3(h, s("u-\u4e2d"), s(p), s("pw"))
        self.assertEqual(json.loads(export_named(h, s(None)))["source"],
                         {"uid": "u-\u4e2d", "fileName": None, "format": "CSV", "passwordSupplied": True})
        ack = json.loads(update_cell(h, s('{"cell":"B4","value":"=SUM(B2:B3)"}'), s("u-\u4e2d")))
        self.assertEqual((ack["uid"], ack["cell"], ack["value"]), ("u-\u4e2d", "B4", 1207.5))
        self.assertEqual([load_format(s(e)) for e in (".csv", ".xlsx", ".tsv", ".xls", ".bogus")], [1, 6, 11, 5, 255])

    def test_text_of_every_width_crosses(self):
        h = self.new()
        for text in ("ascii", "\xe9", "\u03a9\u4e2d", "\U0001F600", ""):
            self.assertEqual(json.loads(error_json(h, s(text)))["error"], text)
        self.assertEqual(json.loads(error_json(h, s(None)))["error"], None)

    def test_managed_failures_raise(self):
        h = self.new()
        cases = [
            (lambda: update_cell(h, s('{"cell":"A1","value":1}'), s("no-such-uid")),
             "Proxy error(System.Collections.Generic.KeyNotFoundException): No open workbook has the uid 'no-such-uid'."),
            (lambda: import_path(h, s(os.path.join(self.dir, "a.ods"))),
             "Proxy error(System.NotSupportedException): ODS workbooks are not supported"),
            (lambda: import_stream4(h, s("u"), pyfile(io.BytesIO(b"a,b")), 16),
             "Proxy error(System.NotSupportedException): XLSB workbooks are not supported"),
            (lambda: save_excel_stream(h, handle(None)),
             "Proxy error(System.ArgumentNullException): Value cannot be null. (Parameter 'stream')"),
            (lambda: save_pdf_path(h, s(None)),
             "Proxy error(System.ArgumentNullException): Value cannot be null. (Parameter 'path')"),
        ]
        for call, text in cases:
            with self.assertRaises(RuntimeError) as cm:
                call()
            self.assertTrue(str(cm.exception).startswith(text), str(cm.exception))

    def test_same_workbook_by_path_and_by_python_file(self):
        h = self.new()
        import_path(h, s(self.path("book.csv", CSV.encode("utf-8"))))
        xlsx = io.BytesIO()
        save_xlsx_stream(h, pyfile(xlsx))
        self.assertFalse(xlsx.closed)
        self.assertEqual(xlsx.getvalue()[:2], b"PK")
        expected = json.loads(export(h))["sheets"][0]["rows"]
        p = self.path("book.xlsx", xlsx.getvalue())
        with open(p, "rb") as buffered, open(p, "rb", buffering=0) as raw:
            for f in (io.BytesIO(xlsx.getvalue()), buffered, raw):
                h2 = self.new()
                import_stream4(h2, s("from-file"), pyfile(f), 0)
                self.assertFalse(f.closed)
                got = json.loads(export(h2))
                self.assertEqual((got["source"]["format"], got["sheets"][0]["rows"]), ("XLSX", expected))
        out = io.BytesIO()
        self.assertEqual(json_by_uid(h, pyfile(out), s("from-file"), s("n.json")), 1)
        self.assertEqual(json.loads(out.getvalue().decode())["source"]["fileName"], "n.json")
        self.assertEqual(json_by_uid(h, pyfile(io.BytesIO()), s("no-such-uid"), s(None)), 0)

    def test_results_through_out_records(self):
        h = self.new()
        from_json(h, s('{"source":{"uid":"ole-1"},"sheets":[{"name":"S","rows":[]}],'
                       '"oles":[{"sheet":"S","id":1,"label":null,"data":"AQI="},{"sheet":"S","id":2,"label":"own","data":"AA=="}]}'))
        for oleid, given, result, label in [(1, "in", bytearray(b"\x01\x02"), "in"), (2, None, bytearray(b"\0"), "own"),
                                            (9, "in", None, "in"), (9, None, None, None)]:
            slot = ctypes.c_void_p()
            self.assertEqual(get_ole(h, s(None), s("S"), oleid, s(given), ctypes.byref(slot)), result)
            self.assertTrue(slot.value)  # a new reference on every successful return
            out = ctypes.cast(slot, ctypes.py_object).value
            ctypes.pythonapi.Py_DecRef(ctypes.py_object(out))
            self.assertEqual(out, label)
        png = io.BytesIO(b"\x89PNG\r\n\x1a\nrest")
        pic = json.loads(insert_image(h, s("ole-1"), s('{"row":1}'), pyfile(png), s(None)))
        self.assertEqual((pic["uid"], pic["row"], pic["size"]), ("ole-1", 1, 12))
        rec = PyCollectionArg(7, 7, 7)
        image_stream(s("ole-1"), s(pic["picId"]), ctypes.byref(rec))
        self.assertEqual(rec.kind, 0)
        self.assertTrue(rec.payload and rec.type_id)
        self.handles.append(rec.payload)
        rec = PyCollectionArg(7, 7, 7)
        image_stream(s("ole-1"), s("no-such-picture"), ctypes.byref(rec))
        self.assertEqual((rec.kind, rec.payload, rec.type_id), (0, None, 0))

    def test_handles_and_casts(self):
        h = self.new()
        a, b = get_settings(h), get_settings(h)
        self.handles += [a, b]
        self.assertNotEqual(a, b)  # a new handle of the same object each time
        out = ctypes.c_void_p()
        self.assertEqual(cast_as(h, ctypes.byref(out)), 1)
        self.handles.append(out.value)
        self.assertEqual(cast_as(a, ctypes.byref(out)), 0)
        self.assertIsNone(out.value)
        self.assertEqual((is_assignable(h), is_assignable(a)), (1, 0))
        self.assertEqual(cast_to(handle(None), ctypes.byref(out)), 1)
        self.assertIsNone(out.value)
        self.assertEqual(cast_to(handle(a), ctypes.byref(out)), 0)


if __name__ == "__main__":
    unittest.main()
