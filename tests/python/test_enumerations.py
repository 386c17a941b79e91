"""WeftExceptionType and WeftLoadFormat: IntFlag types with their members in definition
order, eight built-ins stored as descriptors that reach the real .NET enums through the
stand-in wrapper classes, the member <-> int32 conversions, a table that fails to bind,
and an import that fails while the types are created."""
import ctypes
import enum
import json
import unittest

import orlask.sheetvellum as sv
import _svprobe

from support import HandleAccounting, child_env, managed_probe, run_python

ET = sv.WeftExceptionType
LF = sv.WeftLoadFormat

ASSEMBLY = "WrpInterop.Orlask.SheetVellum"
EXCE = "WrpCs_WeftExce_A575FC36"
LOAD = "WrpCs_WeftLoad_7FA9A67C"

ET_PAIRS = [
    ("CHART", 0), ("DATA_TYPE", 1), ("DATA_VALIDATION", 2), ("CONDITIONAL_FORMATTING", 3),
    ("FILE_FORMAT", 4), ("FORMULA", 5), ("INVALID_DATA", 6), ("INVALID_OPERATOR", 7),
    ("INCORRECT_PASSWORD", 8), ("LIMITATION", 10), ("PAGE_SETUP", 11), ("PIVOT_TABLE", 12),
    ("SHAPE", 13), ("SPARKLINE", 14), ("SHEET_NAME", 15), ("SHEET_TYPE", 16),
    ("INTERRUPTED", 17), ("IO", 18), ("PERMISSION", 19), ("UNSUPPORTED_FEATURE", 20),
    ("UNSUPPORTED_STREAM", 21), ("UNDISCLOSED_INFORMATION", 22)]
LF_PAIRS = [
    ("AUTO", 0), ("CSV", 1), ("XLSX", 6), ("TSV", 11), ("TAB_DELIMITED", 11), ("HTML", 12),
    ("M_HTML", 13), ("ODS", 14), ("EXCEL_97_TO_2003", 5), ("SPREADSHEET_ML", 15),
    ("XLSB", 16), ("NUMBERS", 56), ("FODS", 59), ("SXC", 60), ("UNKNOWN", 255)]

BUILTINS = [("_type_of", "_StaticMethodDescrType"), ("_cast_to", "_StaticMethodDescrType"),
            ("_cast_from", "_InstanceMethodDescrType"),
            ("_reinterpret_obj", "_StaticMethodDescrType"),
            ("_as_uni_enum", "_InstanceMethodDescrType"),
            ("_cast_as", "_StaticMethodDescrType"), ("_is_assignable", "_StaticMethodDescrType"),
            ("get_type", "_InstanceMethodDescrType")]

# Kinds of EnumerationProbes.MakeBoxed.
BOXED_XLSX, BOXED_INT_6, BOXED_IO, TEXT, BOXED_LF_7 = range(5)


def _probe(method, restype, *argtypes):
    return managed_probe("EnumerationProbes", method, restype, *argtypes)


_take_calls = _probe("TakeCalls", ctypes.c_int, ctypes.POINTER(ctypes.c_void_p))
_py_decref = ctypes.pythonapi.Py_DecRef
_py_decref.argtypes = [ctypes.c_void_p]


def take_calls():
    """The enumeration entry-point calls made since the last take, as lines."""
    out = ctypes.c_void_p()
    if not _take_calls(ctypes.byref(out)):
        raise AssertionError("TakeCalls failed")
    text = ctypes.cast(out, ctypes.py_object).value
    _py_decref(out)
    return text.splitlines()


def boxed(kind):
    """A class wrapper around a new managed probe value (owning its handle)."""
    handle = _svprobe.make_handle("EnumerationProbes", "MakeBoxed", kind)
    return _svprobe.wrap_handle(handle, sv._bindery._interop._IDisposableWrapper)


_module = ctypes.PyDLL(sv.__file__)


def _c_function(name, restype, *argtypes):
    fn = getattr(_module, name)
    fn.restype = restype
    fn.argtypes = list(argtypes)
    return fn


et_from_clr = _c_function("wrpPy_conv_clr_to_py_E5FBC96E_WeftExceptionType", ctypes.py_object,
                          ctypes.c_int)
lf_from_clr = _c_function("wrpPy_conv_clr_to_py_3F28EABD_WeftLoadFormat", ctypes.py_object,
                          ctypes.c_int)
_lf_to_clr = _c_function("wrpPy_conv_py_to_clr_3F28EABD_WeftLoadFormat", ctypes.c_int,
                         ctypes.py_object, ctypes.POINTER(ctypes.c_int))


def lf_to_clr(obj):
    out = ctypes.c_int(-99)
    if _lf_to_clr(obj, ctypes.byref(out)) != 1:
        raise AssertionError("converter failed without an exception")
    return out.value


class ShapeTest(unittest.TestCase):
    def test_members_in_definition_order(self):
        for T, pairs in ((ET, ET_PAIRS), (LF, LF_PAIRS)):
            self.assertTrue(issubclass(T, enum.IntFlag))
            self.assertEqual(list(T.__members__), [name for name, _ in pairs])
            for name, value in pairs:
                member = T[name]
                self.assertIsInstance(member, T)
                self.assertEqual((member.value, int(member)), (value, value), name)
                self.assertIs(T(value), member)
                self.assertIs(getattr(T, name), member)
                self.assertEqual(member, value)
                self.assertEqual(hash(member), hash(value))
                if name != "TAB_DELIMITED":
                    self.assertEqual(member.name, name)

    def test_alias_and_ends(self):
        self.assertIs(LF.TAB_DELIMITED, LF.TSV)
        self.assertEqual(LF.TAB_DELIMITED.name, "TSV")
        self.assertIs(LF(11), LF.TSV)
        self.assertIs(ET(0), ET.CHART)
        self.assertIs(ET(22), ET.UNDISCLOSED_INFORMATION)
        composite = LF.CSV | LF.XLSX
        self.assertIsInstance(composite, LF)
        self.assertEqual(composite, 7)

    def test_builtins_are_not_members(self):
        for T in (ET, LF):
            members = list(T)
            for name, _ in BUILTINS:
                self.assertNotIn(name, T.__members__)
                self.assertFalse(any(getattr(m, "name", None) == name for m in members))
            self.assertTrue(all(isinstance(m, T) for m in members))


class DictionaryTest(unittest.TestCase):
    def test_marker_then_builtins_last_in_the_dictionary(self):
        for T in (ET, LF):
            d = T.__dict__
            self.assertIs(d["_orlask_clr_castable_obj"], Ellipsis)
            for key in ("_orlask_clr_host", "_additional_interfaces", "_implicit_interfaces"):
                self.assertNotIn(key, d)
            self.assertEqual(list(d)[-9:],
                             ["_orlask_clr_castable_obj"] + [name for name, _ in BUILTINS])
            for name, descr_type in BUILTINS:
                self.assertEqual(type(d[name]).__name__, descr_type, name)


class CallingFormsTest(HandleAccounting, unittest.TestCase):
    def setUp(self):
        take_calls()

    def test_type_of_through_class_and_member(self):
        for T, cls in ((LF, LOAD), (ET, EXCE)):
            name = "Orlask.SheetVellum." + T.__name__
            self.assertEqual(T._type_of().name, name)
            self.assertEqual(next(iter(T.__members__.values()))._type_of().name, name)
            self.assertEqual(take_calls(), [cls + ".btp_TypeOf"] * 2)

    def test_argument_errors(self):
        cases = [
            (lambda: LF._type_of(1), "_type_of() takes no arguments (1 given)"),
            (lambda: LF.get_type(), "unbound method get_type() needs a 'self' argument"),
            (lambda: LF.get_type(5),
             "descriptor 'get_type' for 'WeftLoadFormat' objects doesn't apply to a 'int' object"),
            (lambda: LF.CSV.get_type(x=1), "get_type() takes no keyword arguments"),
            (lambda: LF.CSV._cast_from(), "_cast_from() takes exactly one argument (0 given)"),
        ]
        for call, text in cases:
            with self.assertRaises(TypeError) as caught:
                call()
            self.assertEqual(str(caught.exception), text)
        self.assertEqual(take_calls(), [])

    def test_instance_builtins_unbound_and_bound(self):
        self.assertEqual(LF.get_type(LF.CSV).name, "Orlask.SheetVellum.WeftLoadFormat")
        self.assertEqual(LF._as_uni_enum(LF.XLSX).text, "Xlsx")
        self.assertEqual(take_calls(), [LOAD + ".btp_GetType 1", LOAD + ".btp_AsUniEnum 6"])


class ValuesCrossingTest(HandleAccounting, unittest.TestCase):
    def setUp(self):
        take_calls()

    def assertCast(self, result, code, value):
        self.assertEqual(result.code, code)
        if value is None:
            self.assertIsNone(result.value)
            self.assertTrue(result.is_null)
        else:
            self.assertIs(result.value, value)

    def test_member_values_reach_dotnet(self):
        # The texts are .NET's own Enum.ToString() and Type.ToString().
        cases = [
            (LF.CSV._as_uni_enum, "Csv", LOAD + ".btp_AsUniEnum 1"),
            (ET.IO._as_uni_enum, "IO", EXCE + ".btp_AsUniEnum 18"),
            ((LF.CSV | LF.XLSX)._as_uni_enum, "7", LOAD + ".btp_AsUniEnum 7"),
        ]
        for call, text, line in cases:
            self.assertEqual(call().text, text)
            self.assertEqual(take_calls(), [line])
        self.assertEqual(LF.UNKNOWN.get_type().name, "Orlask.SheetVellum.WeftLoadFormat")
        self.assertEqual(ET.CHART.get_type().name, "Orlask.SheetVellum.WeftExceptionType")
        self.assertEqual(take_calls(), [LOAD + ".btp_GetType 255", EXCE + ".btp_GetType 0"])

    def test_cast_to(self):
        self.assertCast(LF._cast_to(None), 0, None)
        self.assertEqual(take_calls(), [LOAD + ".btp_CastTo k0:h0"])
        for not_wrapper in (1, LF.XLSX, "x", [1]):
            self.assertCast(LF._cast_to(not_wrapper), 0, None)
        self.assertEqual(take_calls(), [])
        self.assertCast(LF._cast_to(boxed(BOXED_XLSX)), 1, LF.XLSX)
        self.assertCast(LF._cast_to(boxed(BOXED_INT_6)), 1, LF.XLSX)
        self.assertCast(LF._cast_to(boxed(TEXT)), 0, None)
        self.assertCast(ET._cast_to(boxed(BOXED_IO)), 1, ET.IO)
        self.assertEqual(len(take_calls()), 4)

    def test_cast_as_takes_class_wrappers_only(self):
        for not_wrapper in (None, 1, LF.XLSX):
            self.assertCast(LF._cast_as(not_wrapper), 0, None)
        self.assertEqual(take_calls(), [])
        self.assertCast(LF._cast_as(boxed(BOXED_XLSX)), 1, LF.XLSX)
        self.assertCast(LF._cast_as(boxed(BOXED_INT_6)), 0, None)
        self.assertCast(ET._cast_as(boxed(BOXED_XLSX)), 0, None)
        self.assertCast(LF._cast_as(boxed(BOXED_LF_7)), 1, LF.CSV | LF.XLSX)
        calls = take_calls()
        self.assertEqual([c.split()[0] for c in calls],
                         [LOAD + ".btp_CastAs"] * 2 + [EXCE + ".btp_CastAs", LOAD + ".btp_CastAs"])

    def test_reinterpret_obj_gives_the_member_itself(self):
        self.assertIs(LF._reinterpret_obj(boxed(BOXED_XLSX)), LF.XLSX)
        self.assertIs(ET.CHART._reinterpret_obj(boxed(BOXED_IO)), ET.IO)
        composite = LF._reinterpret_obj(boxed(BOXED_LF_7))
        self.assertIsInstance(composite, LF)
        self.assertEqual(composite, 7)
        with self.assertRaises(TypeError) as caught:
            LF._reinterpret_obj(1)
        self.assertEqual(str(caught.exception),
                         "_reinterpret_obj() expects a .Net Object argument, got a int object")
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.InvalidCastException\): "
                                    r"An object of type 'System\.String' cannot be reinterpreted"):
            LF._reinterpret_obj(boxed(TEXT))

    def test_is_assignable(self):
        for not_wrapper in (None, 0, LF.AUTO):
            self.assertIs(LF._is_assignable(not_wrapper), False)
        self.assertEqual(take_calls(), [])
        self.assertIs(LF._is_assignable(boxed(BOXED_XLSX)), True)
        self.assertIs(ET._is_assignable(boxed(BOXED_XLSX)), False)
        self.assertIs(LF._is_assignable(boxed(BOXED_INT_6)), False)
        self.assertEqual(len(take_calls()), 3)

    def test_cast_from_never_calls(self):
        for x in (None, 1, boxed(BOXED_XLSX)):
            self.assertCast(LF.CSV._cast_from(x), 0, None)
            self.assertCast(ET.IO._cast_from(x), 0, None)
        self.assertEqual(take_calls(), [])


class ConverterTest(unittest.TestCase):
    def test_clr_to_py(self):
        self.assertIs(lf_from_clr(11), LF.TSV)
        self.assertIs(lf_from_clr(255), LF.UNKNOWN)
        self.assertIs(lf_from_clr(5), LF.EXCEL_97_TO_2003)
        composite = lf_from_clr(7)
        self.assertIsInstance(composite, LF)
        self.assertEqual(composite, 7)
        self.assertIs(et_from_clr(0), ET.CHART)
        self.assertIs(et_from_clr(22), ET.UNDISCLOSED_INFORMATION)

    def test_py_to_clr(self):
        self.assertEqual(lf_to_clr(LF.XLSX), 6)
        self.assertEqual(lf_to_clr(LF.TAB_DELIMITED), 11)
        self.assertEqual(lf_to_clr(LF.CSV | LF.XLSX), 7)
        for obj, type_name in ((6, "int"), (None, "NoneType"), ("XLSX", "str"),
                               (ET.FORMULA, "WeftExceptionType"), (True, "bool")):
            with self.assertRaises(TypeError) as caught:
                lf_to_clr(obj)
            self.assertEqual(str(caught.exception),
                             "can't build WeftLoadFormat value from '%s'" % type_name)


_UNBOUND_CHILD = r"""
import ctypes, json
import orlask.sheetvellum as sv
ET, LF = sv.WeftExceptionType, sv.WeftLoadFormat
out = {}
def record(key, call):
    try:
        r = call()
        out[key] = ["ok", repr(r)]
    except BaseException as e:
        out[key] = [type(e).__name__, str(e), e.__cause__ is None, e.__context__ is None]
for key, call in [
        ("type_of", ET._type_of), ("type_of_again", ET._type_of),
        ("get_type", ET.CHART.get_type), ("as_uni_enum", ET.IO._as_uni_enum),
        ("cast_to", lambda: ET._cast_to(None)), ("cast_as", lambda: ET._cast_as(None)),
        ("is_assignable", lambda: ET._is_assignable(None)),
        ("reinterpret_obj", lambda: ET._reinterpret_obj(1))]:
    record(key, call)
r = ET.CHART._cast_from(1)
out["cast_from"] = [r.code, r.value is None]
conv = ctypes.PyDLL(sv.__file__).wrpPy_conv_clr_to_py_E5FBC96E_WeftExceptionType
conv.restype, conv.argtypes = ctypes.py_object, [ctypes.c_int]
out["converted"] = conv(18) is ET.IO
out["other_enumeration"] = LF._type_of().name
print(json.dumps(out))
"""


class UnboundTableTest(unittest.TestCase):
    def test_gated_builtins_raise_the_binding_message(self):
        env = child_env(SVSTUB_WRAP_REFUSE="WrpNs_Orlask.WrpNs_SheetVellum." + EXCE + ":btp_GetType=-1")
        status, out, err = run_python(_UNBOUND_CHILD, env)
        self.assertEqual(status, 0, err)
        got = json.loads(out.strip().splitlines()[-1])
        message = ("While initializing the host for the 'WrpNs_Orlask.WrpNs_SheetVellum." + EXCE +
                   " (Assembly=" + ASSEMBLY + ")' type, an error occurred - Method 'btp_GetType' "
                   "not found (error=-1)")
        for key in ("type_of", "type_of_again", "get_type", "as_uni_enum", "cast_to", "cast_as",
                    "is_assignable", "reinterpret_obj"):
            self.assertEqual(got[key], ["TypeError", message, True, True], key)
        self.assertEqual(got["cast_from"], [0, True])
        self.assertIs(got["converted"], True)
        self.assertEqual(got["other_enumeration"], "Orlask.SheetVellum.WeftLoadFormat")


_IMPORT_FAILURE_CHILD = r"""
import ctypes, enum, importlib.util, json
real = enum.IntFlag
calls = []
def fake(*args, **kwargs):
    calls.append([list(map(type, args)) == [str, tuple], len(kwargs), args[0],
                  [list(p) for p in args[1]], all(type(p) is tuple for p in args[1])])
    if args[0] == FAIL_AT:
        raise ValueError("no enumeration today")
    return real(*args, **kwargs)
enum.IntFlag = fake
chain = []
try:
    import orlask.sheetvellum
except ImportError as e:
    while e is not None:
        chain.append([type(e).__name__, str(e), e.__cause__ is e.__context__])
        e = e.__cause__
enum.IntFlag = real
so = ctypes.PyDLL(importlib.util.find_spec("orlask.sheetvellum").origin)
conv = so.wrpPy_conv_clr_to_py_3F28EABD_WeftLoadFormat
conv.restype, conv.argtypes = ctypes.py_object, [ctypes.c_int]
try:
    conv(11)
    stale = "converted"
except ImportError as e:
    stale = [str(e), str(e.__cause__)]
import orlask.sheetvellum as sv
retry = [conv(11) is sv.WeftLoadFormat.TSV, sv.WeftExceptionType(18).name,
         sv.WeftLoadFormat._type_of().name, sv.WeftExceptionType.IO._as_uni_enum().text,
         sv.WeftLoadFormat.__dict__["_orlask_clr_castable_obj"] is Ellipsis]
print(json.dumps({"calls": calls, "chain": chain, "stale": stale, "retry": retry}))
"""


class ImportFailureTest(unittest.TestCase):
    def run_child(self, fail_at):
        code = _IMPORT_FAILURE_CHILD.replace("FAIL_AT", repr(fail_at))
        status, out, err = run_python(code, child_env())
        self.assertEqual(status, 0, err)
        return json.loads(out.strip().splitlines()[-1])

    def test_creation_failure_then_retry(self):
        for fail_at, calls in (("WeftExceptionType", 1), ("WeftLoadFormat", 2)):
            got = self.run_child(fail_at)
            self.assertEqual(got["chain"], [
                ["ImportError", "One or more errors occurred while loading the module "
                                "'orlask.sheetvellum' (-1006)", True],
                ["ImportError", "Type initialization internal error (-1013) "
                                "<orlask.sheetvellum.%s>" % fail_at, True],
                ["ValueError", "no enumeration today", True]])
            # Created in order, WeftExceptionType first, from exactly (name, pairs).
            expected = [[True, 0, "WeftExceptionType", [list(p) for p in ET_PAIRS], True],
                        [True, 0, "WeftLoadFormat", [list(p) for p in LF_PAIRS], True]]
            self.assertEqual(got["calls"], expected[:calls])
            # The failed build left no type behind for the converter to use.
            self.assertEqual(got["stale"], ["enum type 'WeftLoadFormat' is not initialized",
                                            "the enumeration type has not been created by the "
                                            "module import"])
            self.assertEqual(got["retry"],
                             [True, "IO", "Orlask.SheetVellum.WeftLoadFormat", "IO", True])


if __name__ == "__main__":
    unittest.main()
