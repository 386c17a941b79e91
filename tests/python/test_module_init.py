"""Module initialisation: what a successful import leaves in the module and its types, the
order and registration of the generated types, and the failure codes of the import
steps, each in a fresh interpreter, with a retried import after a failure."""
import json
import unittest

import orlask.sheetvellum as sv
from support import (ChainAssertions, HandleAccounting, children_take_sigint, import_chain, interrupt_prelude,
                     outer_import_error, run_python)
from generated_support import take_handle
from object_support import handle_type_id, write_handle

# The thirteen generated classes, in module order.
CLASSES = ["Config", "WeftAbstractCalculationEngine", "WeftCacheForStream", "WeftCalculationData",
           "WeftCellException", "VellumControllerBase", "VellumOptions", "VellumService",
           "VellumWorkbook", "WeftReferredArea", "WeftUpdateMonitor", "WeftWorkbookSettings",
           "IVellumService"]
ENUMERATIONS = ["WeftExceptionType", "WeftLoadFormat"]


class ModuleContentTest(unittest.TestCase):
    def test_attributes_and_their_order(self):
        for name in (CLASSES + ENUMERATIONS +
                     ["_FieldDescrType", "_MixMethodDescrType", "_ModuleVersionType", "_bindery",
                      "VERSION", "_BACKWARD_COMPATIBILITY_THRESHOLD", "get_pyinstaller_hook_dirs"]):
            self.assertIn(name, sv.__dict__, name)
        self.assertIsNone(sv.__doc__)
        self.assertEqual(sv.__package__, "orlask.sheetvellum")
        # Descriptor types, then the enumerations, then the classes in their order, then
        # what the later steps add.
        expected = (["_FieldDescrType", "_MixMethodDescrType"] + ENUMERATIONS + CLASSES +
                    ["_bindery", "_ModuleVersionType", "VERSION", "_BACKWARD_COMPATIBILITY_THRESHOLD"])
        self.assertEqual([k for k in sv.__dict__ if k in expected], expected)

    def test_class_types(self):
        for name in CLASSES:
            with self.subTest(name):
                t = getattr(sv, name)
                self.assertEqual(t.__module__ + "." + t.__name__, "orlask.sheetvellum." + name)
                d = t.__dict__
                self.assertIsNone(d["_orlask_clr_host"])
                self.assertIsNone(d["_orlask_clr_castable_obj"])
                if name == "VellumService":
                    # It stands for the interface; the markers come before the host marker.
                    self.assertEqual(tuple(d["_additional_interfaces"]), (sv.IVellumService,))
                    self.assertEqual(tuple(d["_implicit_interfaces"]), (sv.IVellumService,))
                    keys = list(d)
                    self.assertLess(keys.index("_implicit_interfaces"), keys.index("_orlask_clr_host"))
                    self.assertLess(keys.index("_additional_interfaces"), keys.index("_implicit_interfaces"))
                else:
                    self.assertNotIn("_additional_interfaces", d)
                    self.assertNotIn("_implicit_interfaces", d)
                self.assertIsNone(t.__doc__)
                self.assertIs(t.__base__, object)
                for member in ("get_type", "_type_of", "_cast_to", "_cast_from",
                               "_reinterpret_obj", "_cast_as", "_is_assignable"):
                    self.assertIn(member, d)
        for name in ENUMERATIONS:
            d = getattr(sv, name).__dict__
            self.assertIs(d["_orlask_clr_castable_obj"], Ellipsis)
            self.assertNotIn("_orlask_clr_host", d)

    def test_workbook_method_table_order(self):
        names = [k for k, v in sv.VellumWorkbook.__dict__.items()
                 if callable(v) or type(v).__name__ in ("method_descriptor", "staticmethod")]
        expected = ["import_excel_file", "export_to_json", "save_to_excel_file", "save_to_pdf",
                    "save_to_xlsx", "save_to_html", "json_to_stream_by_uid", "json_to_stream",
                    "lazy_loading_stream", "get_json_str_by_uid", "lazy_loading_json_str",
                    "get_uid_for_file", "import_excel_file_from_json",
                    "merge_excel_file_from_json", "save_to_cache_with_file_name",
                    "get_image_stream", "get_ole", "check_in_cache_for_collaborative",
                    "update_cell", "insert_image", "copy_image_or_shape", "error_json",
                    "get_weft_load_format", "get_image_url", "set_image_url_base", "get_type",
                    "set_cache_imp", "set_calculate_engine", "set_update_monitor", "_type_of",
                    "_cast_to", "_cast_from", "_reinterpret_obj", "_cast_as", "_is_assignable"]
        self.assertEqual([n for n in names if n in expected], expected)
        d = sv.VellumWorkbook.__dict__
        statics = [n for n in expected if type(d[n]).__name__ == "staticmethod"]
        self.assertEqual(statics, ["get_uid_for_file", "get_image_stream", "get_weft_load_format",
                                   "get_image_url", "set_image_url_base", "set_cache_imp",
                                   "set_calculate_engine", "set_update_monitor", "_type_of",
                                   "_cast_to", "_reinterpret_obj", "_cast_as", "_is_assignable"])
        keys = list(d)
        self.assertEqual([k for k in keys if k in ("cache_imp", "calculate_engine", "update_monitor")],
                         ["cache_imp", "calculate_engine", "update_monitor"])


class RegistrationTest(HandleAccounting, unittest.TestCase):
    """An object that managed code hands over (write row 1) takes the type registered for
    its managed type."""

    def test_registered_types(self):
        wb = sv.VellumWorkbook()
        handle = take_handle(wb._cast_as(wb).value)
        back = write_handle(handle, handle_type_id(handle))
        self.assertIs(type(back), sv.VellumWorkbook)
        self.assertTrue(back == wb)
        handle = take_handle(wb.settings)
        self.assertIs(type(write_handle(handle, handle_type_id(handle))), sv.WeftWorkbookSettings)
        # The hooks are of managed subclasses, which nothing registers.
        handle = take_handle(sv.VellumWorkbook.cache_imp)
        with self.assertRaises(TypeError) as cm:
            write_handle(handle, handle_type_id(handle))
        self.assertEqual(str(cm.exception), "unknown wrapper type")


_FAKE_INTFLAG = r"""
import enum, io, json, re  # before IntFlag is replaced: re builds flags of its own
real = enum.IntFlag
seen = []
def fake(name, pairs):
    seen.append([name, len(pairs)])
    if name in FAILING:
        raise ValueError("no flags for " + name)
    return real(name, pairs)
enum.IntFlag = fake
"""

_RETRY = _FAKE_INTFLAG + r"""
FAILING = ("WeftLoadFormat",)
out = {}
try:
    import orlask.sheetvellum
except ImportError as e:
    out["first"] = [str(e), str(e.__cause__), str(e.__cause__.__cause__)]
out["seen"] = list(seen)
enum.IntFlag = real
import orlask.sheetvellum as sv
wb = sv.VellumWorkbook()
wb.import_excel_file(io.BytesIO(b"a,b\n"), sv.WeftLoadFormat.CSV)
out["json"] = json.loads(wb.export_to_json())["sheets"][0]["rows"]
out["tsv"] = sv.VellumWorkbook.get_weft_load_format(".tsv") is sv.WeftLoadFormat.TSV
out["settings"] = type(wb.settings).__name__
out["cache"] = type(sv.VellumWorkbook.cache_imp).__name__
print(json.dumps(out))
"""


class ImportFailureTest(ChainAssertions, unittest.TestCase):
    def test_each_reachable_code(self):
        type_error = "Type initialization internal error (-1013) <orlask.sheetvellum.%s>"
        cases = [
            (-1009, {"SVSTUB_SPECULARIUM_OMIT": "CAPSULE_TYPE"}, "",
             [("ImportError", "can't import capsule 'orlask.specularium._C_APIT_Type'")]),
            (-1008, {"SVSTUB_FALLOW_OMIT": "CAPSULE"}, "",
             [("ImportError", "can't import capsule 'orlask.fallow._C_APIF'")]),
            (-1007, {"SVSTUB_WRAP_FAIL_LOAD": "1"}, "", [("RuntimeError", "init coreclr wap")]),
            (-1006, {}, _FAKE_INTFLAG.replace("FAILING", "('WeftExceptionType',)"),
             [("ImportError", type_error % "WeftExceptionType"),
              ("ValueError", "no flags for WeftExceptionType")]),
            (-1006, {}, _FAKE_INTFLAG.replace("FAILING", "('WeftLoadFormat',)"),
             [("ImportError", type_error % "WeftLoadFormat"),
              ("ValueError", "no flags for WeftLoadFormat")]),
        ]
        for code, switches, prelude, causes in cases:
            with self.subTest(code=code, causes=causes[0][1]):
                chain = import_chain(prelude, **switches)
                self.assertChain(chain, [("ImportError", outer_import_error(code))] + causes)

    def test_retry_after_a_failed_import(self):
        status, out, err = run_python(_RETRY)
        self.assertEqual(status, 0, err)
        out = json.loads(out.strip().splitlines()[-1])
        self.assertEqual(out["first"], [
            outer_import_error(-1006),
            "Type initialization internal error (-1013) <orlask.sheetvellum.WeftLoadFormat>",
            "no flags for WeftLoadFormat"])
        # WeftExceptionType (22 pairs) is made first, then WeftLoadFormat (15).
        self.assertEqual(out["seen"], [["WeftExceptionType", 22], ["WeftLoadFormat", 15]])
        self.assertEqual(out["json"], [["a", "b"]])
        self.assertIs(out["tsv"], True)
        self.assertEqual((out["settings"], out["cache"]), ("WeftWorkbookSettings", "WeftCacheForStream"))


# The first import, or the first call after it, is stopped by interrupt_prelude (the call
# converts an object of no io class, so the stream converter imports orlask.basalt at run
# time, in the middle of the overloads of import_excel_file); the second import runs
# without the hooks and uses the module.
_INTERRUPTED = r"""
import io, json
out = {}
try:
    import orlask.sheetvellum as first
    first.VellumWorkbook().import_excel_file("u", io.StringIO(), first.WeftLoadFormat.CSV)
except BaseException as e:
    out["first"] = [type(e).__name__, str(e), type(e.__cause__).__name__,
                    type(e.__context__).__name__]
unhook()
import orlask.sheetvellum as sv
wb = sv.VellumWorkbook()
wb.import_excel_file(io.BytesIO(b"a,b\n1,2\n"), sv.WeftLoadFormat.CSV)
out["rows"] = json.loads(wb.export_to_json())["sheets"][0]["rows"]
print(json.dumps(out))
"""


class InterruptedImportTest(unittest.TestCase):
    """A KeyboardInterrupt or SystemExit during the import, or during an import the module
    makes at run time, reaches the caller as itself, not as the import's ImportError nor as
    an overload's TypeError, and a later import works."""

    def test_interrupt_propagates_and_a_later_import_works(self):
        cases = [
            ("orlask.specularium", "sigint", "KeyboardInterrupt", ""),
            ("VERSION", "KeyboardInterrupt", "KeyboardInterrupt", "stop"),
            ("WeftLoadFormat", "sigint", "KeyboardInterrupt", ""),
            ("WeftLoadFormat", "SystemExit", "SystemExit", "stop"),
            ("orlask.basalt", "sigint", "KeyboardInterrupt", ""),
        ]
        for where, kind, raised, text in cases:
            with self.subTest(where=where, kind=kind):
                with children_take_sigint():
                    status, out, err = run_python(interrupt_prelude(where, kind) + _INTERRUPTED, timeout=300)
                self.assertEqual(status, 0, err)
                out = json.loads(out.strip().splitlines()[-1])
                self.assertEqual(out["first"], [raised, text, "NoneType", "NoneType"])
                self.assertEqual(out["rows"], [["a", "b"], [1, 2]])


if __name__ == "__main__":
    unittest.main()
