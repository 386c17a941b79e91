"""The entry-point tables of the generated classes: their binding order (the wrapper
library's request journal) and the validity gate of a class whose table failed to bind,
each in a child process."""
import unittest

from generated_support import WORKBOOK_CLASS, request_journal, requests, run_child
from support import binding_message

NS = "WrpNs_Orlask.WrpNs_SheetVellum."
BUILTINS = ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"]
WORKBOOK_ENTRIES = (
    ["ctor_000_VellumWorkbook"] +
    ["call_%03d_ImportExcelFile" % i for i in range(7)] +
    ["call_000_ExportToJson", "call_001_ExportToJson", "call_000_SaveToExcelFile",
     "call_001_SaveToExcelFile", "call_000_SaveToPdf", "call_001_SaveToPdf", "call_000_SaveToXlsx",
     "call_001_SaveToXlsx", "call_000_SaveToHtml", "call_001_SaveToHtml",
     "call_000_JsonToStreamByUid", "call_000_JsonToStream", "call_000_LazyLoadingStream",
     "call_000_GetJsonStrByUid", "call_000_LazyLoadingJsonStr", "call_000_GetUidForFile",
     "call_000_ImportExcelFileFromJson", "call_000_MergeExcelFileFromJson",
     "call_000_SaveToCacheWithFileName", "call_000_GetImageStream", "call_000_GetOle",
     "call_000_CheckInCacheForCollaborative", "call_000_UpdateCell", "call_000_InsertImage",
     "call_000_CopyImageOrShape", "call_000_ErrorJson", "call_000_GetWeftLoadFormat",
     "call_000_GetImageUrl", "call_000_SetImageUrlBase", "get_Settings", "set_Settings",
     "getsa_CacheImp", "setsa_CacheImp", "getsa_CalculateEngine", "setsa_CalculateEngine",
     "getsa_UpdateMonitor", "setsa_UpdateMonitor"] + BUILTINS)
SETTINGS_ENTRIES = (["ctor_000_WeftWorkbookSettings", "get_MaxIteration", "set_MaxIteration"] +
                    [f % n for n in ("Iteration", "ForceFullCalculate", "CreateCalcChain",
                                     "ReCalculateOnOpen", "PrecisionAsDisplayed", "Date1904",
                                     "EnableMacros", "CheckCustomNumberFormat", "Author")
                     for f in ("get_%s", "set_%s")] + BUILTINS)
TABLES = {
    "VellumWorkbook": (WORKBOOK_CLASS, WORKBOOK_ENTRIES),
    "WeftWorkbookSettings": (NS + "WrpCs_WeftWork_8F0D21E6", SETTINGS_ENTRIES),
    "WeftCacheForStream": (NS + "WrpCs_WeftCach_A144DBE6",
                           ["call_000_SaveStream", "call_000_LoadStream", "call_000_IsExisted",
                            "call_000_GetFileUrl"] + BUILTINS),
    "WeftUpdateMonitor": (NS + "WrpCs_WeftUpda_8FEA08F7", ["call_000_AfterUpdate"] + BUILTINS),
    "WeftAbstractCalculationEngine": (NS + "WrpCs_WeftAbst_FD83B00D",
                                      ["call_000_Calculate"] + BUILTINS),
}

# Every gated member of VellumWorkbook, as the child calls it.
GATED = ["sv.VellumWorkbook()", "sv.VellumWorkbook.__new__(sv.VellumWorkbook)",
         "sv.VellumWorkbook.get_uid_for_file('a')", "sv.VellumWorkbook.get_image_stream('u', 'p')",
         "sv.VellumWorkbook.get_weft_load_format('.csv')",
         "sv.VellumWorkbook.get_image_url('u', 'p', '/')",
         "sv.VellumWorkbook.set_image_url_base('/')", "sv.VellumWorkbook.cache_imp",
         "sv.VellumWorkbook.calculate_engine", "sv.VellumWorkbook.update_monitor",
         "sv.VellumWorkbook.set_cache_imp(None)", "sv.VellumWorkbook.set_calculate_engine(None)",
         "sv.VellumWorkbook.set_update_monitor(None)", "sv.VellumWorkbook._type_of()",
         "sv.VellumWorkbook._cast_to(None)", "sv.VellumWorkbook._cast_as(None)",
         "sv.VellumWorkbook._is_assignable(None)", "sv.VellumWorkbook._reinterpret_obj(1)"]

_FAILURES = r"""
def failure(expr):
    try:
        eval(expr)
    except Exception as e:
        return [type(e).__name__, str(e), e.__cause__ is None, e.__context__ is None]
    return ["ok"]
"""


class BindingOrderTest(unittest.TestCase):
    def test_tables_bind_in_their_order(self):
        path = request_journal(self)
        run_child("for name in %r:\n    getattr(sv, name)._is_assignable(None)\n" % sorted(TABLES),
                  SVSTUB_WRAP_JOURNAL=path)
        for name, (cls, entries) in sorted(TABLES.items()):
            with self.subTest(name):
                self.assertEqual(requests(path, cls), entries)
        self.assertEqual(len(WORKBOOK_ENTRIES), 50)
        self.assertEqual(len(SETTINGS_ENTRIES), 26)

    def test_binding_stops_at_the_first_failure(self):
        path = request_journal(self)
        refuse = ";".join("%s:%s=%d" % (WORKBOOK_CLASS, m, rc)
                          for m, rc in (("call_000_UpdateCell", -2146233069),
                                        ("call_000_ErrorJson", -1)))
        out = run_child(_FAILURES + "out['gate'] = failure('sv.VellumWorkbook._type_of()')\n"
                        "out['again'] = failure('sv.VellumWorkbook._type_of()')\n",
                        SVSTUB_WRAP_JOURNAL=path, SVSTUB_WRAP_REFUSE=refuse)
        message = binding_message(WORKBOOK_CLASS, "call_000_UpdateCell", -2146233069)
        self.assertEqual(out["gate"], ["TypeError", message, True, True])
        self.assertEqual(out["again"], out["gate"])
        self.assertEqual(requests(path, WORKBOOK_CLASS),
                         WORKBOOK_ENTRIES[:WORKBOOK_ENTRIES.index("call_000_UpdateCell") + 1])


class GateTest(unittest.TestCase):
    def test_gated_members_raise_the_binding_message_every_time(self):
        body = _FAILURES + r"""
for expr in %r:
    out[expr] = [failure(expr), failure(expr)]
for expr in ("sv.WeftWorkbookSettings()", "sv.WeftWorkbookSettings._type_of()",
             "sv.VellumWorkbook._cast_from"):
    out[expr] = failure(expr)
""" % GATED
        out = run_child(body, SVSTUB_WRAP_REFUSE=WORKBOOK_CLASS + ":call_000_ErrorJson=-1")
        message = binding_message(WORKBOOK_CLASS, "call_000_ErrorJson", -1)
        for expr in GATED:
            with self.subTest(expr):
                self.assertEqual(out[expr], [["TypeError", message, True, True]] * 2)
        # The other types stay usable, and _cast_from is not gated.
        for expr in ("sv.WeftWorkbookSettings()", "sv.WeftWorkbookSettings._type_of()",
                     "sv.VellumWorkbook._cast_from"):
            self.assertEqual(out[expr], ["ok"], expr)

    def test_class_converters_pass_the_gate_of_their_type(self):
        cache = NS + "WrpCs_WeftCach_A144DBE6"
        body = _FAILURES + r"""
import _svprobe
wb = sv.VellumWorkbook()
live = _svprobe.handle_counts()[0]
out["read"] = failure("sv.VellumWorkbook.cache_imp")
out["freed"] = _svprobe.handle_counts()[0] == live
out["foreign"] = failure("sv.VellumWorkbook.set_cache_imp(wb)")
out["none"] = failure("sv.VellumWorkbook.set_cache_imp(None)")
out["int"] = failure("sv.VellumWorkbook.set_cache_imp(1)")
out["created"] = failure("sv.WeftCacheForStream()")
"""
        out = run_child(body, SVSTUB_WRAP_REFUSE=cache + ":btp_IsAssignable=-5")
        message = binding_message(cache, "btp_IsAssignable", -5)
        # The getter's result cannot be wrapped: the error is the gate's and the handle is
        # freed at once.
        self.assertEqual(out["read"], ["TypeError", message, True, True])
        self.assertIs(out["freed"], True)
        self.assertEqual(out["foreign"], ["TypeError", message, True, True])
        self.assertEqual(out["none"], ["ok"])
        self.assertEqual(out["int"][:2], ["TypeError", "can't build WeftCacheForStream value from 'int'"])
        self.assertEqual(out["created"], ["TypeError", message, True, True])


if __name__ == "__main__":
    unittest.main()
