"""VellumService, IVellumService and VellumControllerBase against the stand-in library: the
thirteen service members on both types (arguments echoed so that a swap shows), the
interface's own built-ins, the interface argument converter of the controller (with the
managed journal showing which arguments were asked about), the binding order of the new
tables, and the interface's table failing in a fresh interpreter."""
import ctypes
import io
import json
import unittest

import orlask.sheetvellum as sv
from support import HandleAccounting, PyObjectOutArg, binding_message
from generated_support import request_journal, requests, run_child, write_temp
from hook_support import AREA, SERVICE, make
from generated_support import take_handle
from object_support import handle_type_id, module_function, take_new_ref

VW = sv.VellumWorkbook
IVS = sv.IVellumService
Disposable = sv._bindery._interop._IDisposableWrapper
StreamWrapper = sv._bindery._interop._StreamWrapper
NS = "WrpNs_Orlask.WrpNs_SheetVellum."
SERVICE_CLASS = NS + "WrpCs_VellumSe_DE12C2E5"
INTERFACE_CLASS = NS + "WrpCs_IVellumS_A71C0512"
CONTROLLER_CLASS = NS + "WrpCs_VellumCo_EA49F8D9"
CSV = b"name,qty\nbolt,3\n"


def reinterpret_text(x):
    return "cannot convert from  '%s' to 'orlask.sheetvellum.IVellumService'" % (
        type(x).__name__ if type(x).__module__ == "builtins" else type(x).__module__ + "." + type(x).__name__)


class ServiceMembersTest(HandleAccounting, unittest.TestCase):
    def setUp(self):
        self.path = write_temp(self, ".csv", CSV)
        self.wb = VW()
        self.wb.import_excel_file("svc-1", self.path)
        code, self.svc, _ = sv.VellumService._cast_to(self.wb)
        self.assertEqual(code, 2)  # through the explicit conversion
        self.iface = IVS._cast_to(self.svc)[1]

    def test_types_and_construction(self):
        self.assertIs(type(self.svc), sv.VellumService)
        self.assertIs(type(self.iface), IVS)
        self.assertTrue(self.iface == self.svc)
        self.assertIs(type(make(SERVICE)), sv.VellumService)  # registry typing of write row 1
        for t in (sv.VellumService, IVS):
            with self.assertRaises(TypeError) as cm:
                t()
            self.assertEqual(str(cm.exception), "type has no available constructor")
        names = [k for k in vars(sv.VellumService) if k in ("update_cell", "check_in_cache_for_collaborative")]
        self.assertEqual(names, ["check_in_cache_for_collaborative", "update_cell"])
        names = [k for k in vars(IVS) if k in ("update_cell", "check_in_cache_for_collaborative")]
        self.assertEqual(names, ["update_cell", "check_in_cache_for_collaborative"])

    def test_members_on_both_types(self):
        for s in (self.svc, self.iface):
            with self.subTest(type(s).__name__):
                self.assertIs(s.check_in_cache_for_collaborative("svc-1"), True)
                self.assertIs(s.check_in_cache_for_collaborative(uid="nope"), False)
                answer = json.loads(s.update_cell(uid="svc-1", p='{"cell": "C2", "value": 7}'))
                self.assertEqual((answer["uid"], answer["cell"], answer["value"]), ("svc-1", "C2", 7.0))
                loaded = json.loads(s.load(filename=self.path, uid="svc-2"))["source"]
                self.assertEqual((loaded["uid"], loaded["fileName"]), ("svc-2", self.path))
                out = io.BytesIO()
                self.assertIsNone(s.detail_stream_json_with_uid(uid="svc-3", file_path=self.path, stream=out))
                src = json.loads(out.getvalue().decode())["source"]
                self.assertEqual((src["uid"], src["fileName"]), ("svc-3", self.path))
                out = io.BytesIO()
                s.detail_stream_json(out, self.path)
                self.assertEqual(json.loads(out.getvalue().decode())["source"]["fileName"], self.path)
                out = io.BytesIO()
                sheet = json.loads(self.wb.export_to_json())["sheets"][0]["name"]
                s.lazy_loading_stream_json(out, uid="svc-1", sheet_name=sheet)
                self.assertEqual(json.loads(out.getvalue().decode())["sheet"]["name"], sheet)
                pic = json.loads(s.add_image_by_url(imageurl="data:,abc", uid="svc-1", p="{}"))
                self.assertEqual(pic["uid"], "svc-1")
                image = s.image("svc-1", picid=pic["picId"])
                self.assertIs(type(image), StreamWrapper)
                self.assertEqual(image.read(), b"abc")
                self.assertIsNone(s.image("svc-1", "no such picture"))
                copy = json.loads(s.copy_image(uid="svc-1", p=pic["picId"]))
                self.assertEqual((copy["from"], copy["uid"]), (pic["picId"], "svc-1"))
                self.assertEqual(s.image_url(uid="u", picid="p", base_url="b/"), "b/u/p")
                name = "svc-out-%s.csv" % type(s).__name__
                self.assertIsNone(s.get_file(name))
                down = json.loads(s.download(filename=name, uid="svc-1", p="x"))
                self.assertEqual((down["p"], down["uid"], down["filename"]), ("x", "svc-1", name))
                self.assertEqual(s.get_file(fileid=name).read().decode("utf-8-sig").splitlines()[0],
                                 "name,qty")
                with self.assertRaises(RuntimeError) as cm:
                    s.update_cell('{"cell": "A1", "value": 1}', "no-such-uid")
                self.assertIn("KeyNotFoundException", str(cm.exception))

    def test_ole_keywords(self):
        for s, good, bad, sheet_kw in ((self.svc, "filename", "label", "sheet"),
                                       (self.iface, "label", "filename", "sheetname")):
            with self.subTest(type(s).__name__):
                out = ["given"]
                self.assertIsNone(s.ole(**{"uid": "svc-1", sheet_kw: "Sheet1", "oleid": 1, good: out}))
                self.assertEqual(out, ["given"])  # no such object: the value passed in comes back
                empty = []
                s.ole("svc-1", "Sheet1", 1, empty)
                self.assertEqual(empty, [None])
                with self.assertRaises(TypeError):
                    s.ole(**{"uid": "svc-1", sheet_kw: "Sheet1", "oleid": 1, bad: []})
                with self.assertRaises(TypeError):
                    s.ole("svc-1", "Sheet1", 1, ("not", "a list"))

    def test_interface_built_ins(self):
        for x in (1, None, self.svc, self.iface):
            with self.assertRaises(TypeError) as cm:
                IVS._reinterpret_obj(x)
            self.assertEqual(str(cm.exception), reinterpret_text(x))
        code, value, _ = IVS._cast_as(None)
        self.assertEqual((code, value), (0, None))
        code, value, _ = IVS._cast_as(self.svc)
        self.assertEqual(code, 1)
        self.assertIs(type(value), IVS)
        self.assertIs(IVS._is_assignable(self.svc), True)
        self.assertIs(IVS._is_assignable(self.wb), False)
        self.assertIs(IVS._is_assignable(1), False)
        self.assertIs(IVS._is_assignable(None), False)
        self.assertEqual(IVS._type_of().name, "Orlask.SheetVellum.IVellumService")
        code, value, _ = IVS._cast_to(None)
        self.assertEqual((code, value), (1, None))
        self.assertEqual(IVS._cast_to(self.wb)[0], 0)
        self.assertEqual(sv.VellumService._cast_as(self.iface)[0], 1)
        self.assertIs(type(sv.VellumService._cast_as(self.iface)[1]), sv.VellumService)
        self.assertEqual(self.iface._cast_from(1)[0], 0)

    def test_interface_results_take_the_type_that_declares_it(self):
        ifcimpl = module_function("_Z33fn_conv_clr_ifcimpl_to_py_ifcimplRK14PyObjectOutArgP11_typeobject",
                                  ctypes.c_void_p, ctypes.POINTER(PyObjectOutArg), ctypes.py_object)

        def as_interface_result(wrapper):
            h = take_handle(wrapper)
            return take_new_ref(ifcimpl(ctypes.byref(PyObjectOutArg(h, handle_type_id(h))), IVS))
        back = as_interface_result(sv.VellumService._cast_as(self.svc)[1])
        self.assertIs(type(back), sv.VellumService)  # its implicit interfaces name IVellumService
        self.assertTrue(back == self.svc)
        self.assertIs(type(as_interface_result(VW._cast_as(self.wb)[1])), IVS)  # VellumWorkbook does not

    def test_controller(self):
        disposable = Disposable._cast_to(self.svc)[1]
        for arg, shown in ((self.svc, "VellumService(workbook=svc-1)"), (self.iface, "VellumService(workbook=svc-1)"),
                           (None, "null"), (disposable, "VellumService(workbook=svc-1)")):
            with self.subTest(type(arg).__name__):
                self.assertEqual(repr(sv.VellumControllerBase(arg)), "VellumControllerBase(service=%s)" % shown)
        self.assertEqual(repr(sv.VellumControllerBase(vellum_service=self.svc)),
                         "VellumControllerBase(service=VellumService(workbook=svc-1))")
        for arg, name in ((self.wb, "orlask.sheetvellum.VellumWorkbook"), (1, "int"), ("x", "str"),
                          (make(AREA), "orlask.sheetvellum.WeftReferredArea"), (sv.VellumOptions(), "orlask.sheetvellum.VellumOptions")):
            with self.assertRaises(TypeError) as cm:
                sv.VellumControllerBase(arg)
            self.assertEqual(str(cm.exception), "can't build IVellumService value from '%s'" % name)
        with self.assertRaises(TypeError):
            sv.VellumControllerBase()
        # A wrapper that holds no managed object never passes as a null service.
        for t in (sv.VellumService, IVS):
            with self.assertRaises(ValueError):
                sv.VellumControllerBase(t.__new__(t))

    def test_second_initialisation(self):
        ctrl = sv.VellumControllerBase(None)
        ctrl.__init__(self.svc)  # the first managed object is freed (handle accounting)
        self.assertEqual(repr(ctrl), "VellumControllerBase(service=VellumService(workbook=svc-1))")
        # A constructor that fails leaves the object as it was.
        other = make(SERVICE)
        with Disposable._cast_to(other)[1]:
            pass
        with self.assertRaises(RuntimeError) as cm:
            ctrl.__init__(other)
        self.assertIn("ObjectDisposedException", str(cm.exception))
        self.assertEqual(repr(ctrl), "VellumControllerBase(service=VellumService(workbook=svc-1))")
        with self.assertRaises(RuntimeError):
            sv.VellumControllerBase(other)


_JOURNALED = r"""
from hook_support import make, SERVICE
import tempfile
svc = make(SERVICE)
iface = sv.IVellumService._cast_to(svc)[1]
disposable = sv._bindery._interop._IDisposableWrapper._cast_to(svc)[1]
wb = sv.VellumWorkbook()
def lines(fn, *args):
    journal.since()
    r = outcome(fn, *args)
    return r[0], [l.split(" ")[0].split(".", 1)[1] + (" " + l.split(" ")[1][:2] if l.split(" ")[1:] and l.split(" ")[0].endswith("btp_IsAssignable") else "")
                  for l in journal.since() if l.startswith(("WrpCs_IVellumS", "WrpCs_VellumCo", "WrpCs_VellumSe"))]
for name, arg in (("svc", svc), ("iface", iface), ("none", None), ("disposable", disposable), ("wb", wb), ("int", 1)):
    out[name] = lines(sv.VellumControllerBase, arg)
out["cast_as_none"] = lines(sv.IVellumService._cast_as, None)
out["cast_to_none"] = lines(sv.IVellumService._cast_to, None)
out["assignable_int"] = lines(sv.IVellumService._is_assignable, 1)
"""


class ConverterJournalTest(unittest.TestCase):
    def test_which_arguments_are_asked_about(self):
        out = run_child(_JOURNALED)
        ctor = "ctor_000_VellumControllerBase"
        self.assertEqual(out["svc"], ["ok", [ctor]])  # no managed question for a VellumService
        self.assertEqual(out["iface"], ["ok", [ctor]])
        self.assertEqual(out["none"], ["ok", [ctor]])
        self.assertEqual(out["disposable"], ["ok", ["btp_IsAssignable k0", ctor]])
        self.assertEqual(out["wb"], ["TypeError", ["btp_IsAssignable k0"]])
        self.assertEqual(out["int"], ["TypeError", []])
        self.assertEqual(out["cast_as_none"], ["ok", []])
        self.assertEqual(out["cast_to_none"], ["ok", ["btp_CastTo"]])
        self.assertEqual(out["assignable_int"], ["ok", []])


SERVICE_ENTRIES = ["call_000_CheckInCacheForCollaborative", "call_000_UpdateCell",
                   "call_000_DetailStreamJsonWithUid", "call_000_DetailStreamJson",
                   "call_000_LazyLoadingStreamJson", "call_000_AddImageByURL", "call_000_CopyImage",
                   "call_000_Load", "call_000_Image", "call_000_Ole", "call_000_ImageUrl",
                   "call_000_GetFile", "call_000_Download"]
CLASS_BUILTINS = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]


class TablesTest(unittest.TestCase):
    def test_binding_order(self):
        path = request_journal(self)
        run_child("for t in (sv.VellumService, sv.IVellumService, sv.VellumControllerBase, sv.WeftCalculationData,"
                  " sv.WeftReferredArea, sv.WeftCellException):\n    t._type_of()\n", SVSTUB_WRAP_JOURNAL=path)

        def requested(cls):
            return requests(path, NS + cls)
        self.assertEqual(requested("WrpCs_VellumSe_DE12C2E5"), SERVICE_ENTRIES + CLASS_BUILTINS)
        self.assertEqual(requested("WrpCs_IVellumS_A71C0512"),
                         [SERVICE_ENTRIES[1], SERVICE_ENTRIES[0]] + SERVICE_ENTRIES[2:] +
                         ["btp_TypeOf", "btp_CastTo", "btp_CastAs", "btp_IsAssignable"])
        self.assertEqual(requested("WrpCs_VellumCo_EA49F8D9"), ["ctor_000_VellumControllerBase"] + CLASS_BUILTINS)
        self.assertEqual(requested("WrpCs_WeftCalc_5BB4A13D"),
                         ["call_000_GetParamValue", "call_000_GetParamText", "get_CalculatedValue",
                          "set_CalculatedValue", "get_Row", "get_Column", "get_StringValue", "get_Value",
                          "get_Formula", "get_SheetName", "get_FunctionName", "get_ParamCount"] + CLASS_BUILTINS)
        self.assertEqual(requested("WrpCs_WeftRefe_58B61DBF"),
                         ["call_000_GetValues", "call_000_GetValue", "get_IsExternalLink", "get_ExternalFileName",
                          "get_SheetName", "get_IsArea", "get_EndColumn", "get_StartColumn", "get_EndRow",
                          "get_StartRow"] + CLASS_BUILTINS)
        self.assertEqual(requested("WrpCs_WeftCell_5303E4CA"), ["call_000_ToString", "get_Code"] + CLASS_BUILTINS)

    def test_interface_table_failing(self):
        body = r"""
from hook_support import make, SERVICE
def failure(expr):
    try:
        eval(expr)
    except Exception as e:
        return [type(e).__name__, str(e)]
    return ["ok"]
svc = make(SERVICE)
disposable = sv._bindery._interop._IDisposableWrapper._cast_to(svc)[1]
for expr in ("sv.IVellumService()", "sv.IVellumService._type_of()", "sv.IVellumService._cast_to(svc)",
             "sv.IVellumService._is_assignable(svc)", "sv.IVellumService._reinterpret_obj(svc)",
             "sv.VellumControllerBase(svc)", "sv.VellumControllerBase(None)",
             "sv.VellumControllerBase(disposable)", "sv.VellumService._type_of()"):
    out[expr] = failure(expr)
"""
        out = run_child(body, SVSTUB_WRAP_REFUSE=INTERFACE_CLASS + ":call_000_Load=-7")
        message = binding_message(INTERFACE_CLASS, "call_000_Load", -7)
        for expr in ("sv.IVellumService()", "sv.IVellumService._type_of()", "sv.IVellumService._cast_to(svc)",
                     "sv.IVellumService._is_assignable(svc)", "sv.VellumControllerBase(disposable)"):
            self.assertEqual(out[expr], ["TypeError", message], expr)
        self.assertEqual(out["sv.IVellumService._reinterpret_obj(svc)"],
                         ["TypeError", "cannot convert from  'orlask.sheetvellum.VellumService' to "
                                       "'orlask.sheetvellum.IVellumService'"])
        for expr in ("sv.VellumControllerBase(svc)", "sv.VellumControllerBase(None)", "sv.VellumService._type_of()"):
            self.assertEqual(out[expr], ["ok"], expr)


if __name__ == "__main__":
    unittest.main()
