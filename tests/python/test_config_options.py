"""Config (twenty process-wide static properties and the font-folder methods) and
VellumOptions (the same settings per object, the font folders as a .NET string[] and the
cache implementation), each value round-tripped through .NET; what the managed side is
called with comes from the stand-in's call log."""
import ctypes
import sys
import unittest

from generated_support import request_journal, requests, run_child
from support import LONE_SURROGATES, HandleAccounting, RaisesText, binding_message, kept_text_refusal
import list_support as ts

import orlask.sheetvellum as sv

NS = "WrpNs_Orlask.WrpNs_SheetVellum."
CFG = "WrpCs_Config_30373446."
OPT = "WrpCs_VellumOp_A3D751D8."
StrArray = sv._bindery._generic._ArrayWrapper_CBE911FC

# The twenty Config properties in order: (name, managed name, kind).
CONFIG = [
    ("save_html_as_zip", "SaveHtmlAsZip", "bool"), ("skip_invisible_shapes", "SkipInvisibleShapes", "bool"),
    ("lazy_loading", "LazyLoading", "bool"), ("same_image_detecting", "SameImageDetecting", "bool"),
    ("auto_optimize_for_large_cells", "AutoOptimizeForLargeCells", "bool"),
    ("islimit_shape_or_image", "IslimitShapeOrImage", "bool"),
    ("max_shape_or_image_count", "MaxShapeOrImageCount", "int"),
    ("max_total_shape_or_image_count", "MaxTotalShapeOrImageCount", "int"),
    ("max_shape_or_image_width_or_height", "MaxShapeOrImageWidthOrHeight", "int"),
    ("max_pdf_save_seconds", "MaxPdfSaveSeconds", "int"), ("ignore_empty_content", "IgnoreEmptyContent", "bool"),
    ("use_print_area", "UsePrintArea", "bool"), ("is_collaborative", "IsCollaborative", "bool"),
    ("load_time_out", "LoadTimeOut", "int"), ("show_chart_sheet", "ShowChartSheet", "bool"),
    ("empty_sheet_max_row", "EmptySheetMaxRow", "int"), ("empty_sheet_max_col", "EmptySheetMaxCol", "int"),
    ("picture_cache_directory", "PictureCacheDirectory", "str"),
    ("file_cache_directory", "FileCacheDirectory", "str"), ("base_route_name", "BaseRouteName", "str"),
]
OPTIONS = CONFIG[:19] + [("font_folders", "FontFolders", "array")] + CONFIG[19:] + [
    ("cache_imp", "CacheImp", "cache")]
# The stand-in library's starting values (the same for Config and a new VellumOptions).
DEFAULTS = {"save_html_as_zip": False, "skip_invisible_shapes": True, "lazy_loading": False,
            "same_image_detecting": True, "auto_optimize_for_large_cells": False,
            "islimit_shape_or_image": False, "max_shape_or_image_count": 100,
            "max_total_shape_or_image_count": 1000, "max_shape_or_image_width_or_height": 5000,
            "max_pdf_save_seconds": 300, "ignore_empty_content": False, "use_print_area": False,
            "is_collaborative": False, "load_time_out": 120, "show_chart_sheet": True,
            "empty_sheet_max_row": 1048576, "empty_sheet_max_col": 16384, "picture_cache_directory": None,
            "file_cache_directory": None, "font_folders": None, "base_route_name": "/vellum", "cache_imp": None}
VALUES = {"bool": [True, False], "int": [-2 ** 31, 2 ** 31 - 1, 0, 30],
          "str": ["", "\u00e9", "\u03a9", "\U0001f600", None, "/fonts"]}
# A value .NET refuses: the load time-out cannot be negative.
REFUSED_BY_DOTNET = ("load_time_out", -1)
# (kind, value, exception, text); text None: the interpreter's own, "{name}" the property's.
WRONG_TYPES = [
    ("bool", 1, TypeError, "can't build bool from 'int'"),
    ("bool", None, TypeError, "can't build bool from 'NoneType'"),
    ("int", True, TypeError, "integer argument expected, got 'bool'"),
    ("int", 2 ** 31, OverflowError, "value '2147483648' is out of the INT32 range"),
    ("int", -2 ** 31 - 1, OverflowError, "value '-2147483649' is out of the INT32 range"),
    ("int", 2 ** 64, OverflowError, None),
    ("int", 1.0, TypeError, "integer argument expected, got 'float'"),
    ("str", b"x", TypeError, "can't build String from 'bytes'"),
    ("str", 1, TypeError, "can't build String from 'int'"),
] + [("str", value, ValueError, kept_text_refusal(value, "{name}")) for value in LONE_SURROGATES]

_config_folders = ts.bind_probe("ConfigFontFolders", ctypes.PYFUNCTYPE(ctypes.py_object), "GenericProbes")


def accepted(name, kind, value):
    return not (name == REFUSED_BY_DOTNET[0] and value < 0)


class ConfigTests(HandleAccounting, RaisesText, unittest.TestCase):
    def test_every_property_round_trips_through_dotnet(self):
        for name, managed, kind in CONFIG:
            setter = getattr(sv.Config, "set_" + name)
            start = getattr(sv.Config, name)
            try:
                for value in VALUES[kind]:
                    if not accepted(name, kind, value):
                        continue
                    with self.subTest(name=name, value=value), ts.CallLog() as log:
                        self.assertIsNone(setter(value))
                        got = getattr(sv.Config, name)
                        self.assertEqual(got, value)
                        self.assertIs(type(got), type(value))
                    self.assertEqual([l.split(" ")[0] for l in log.lines],
                                     [CFG + "setsa_" + managed, CFG + "getsa_" + managed])
            finally:
                setter(start)

    def test_wrong_values_raise_before_any_managed_call(self):
        for name, managed, kind in CONFIG:
            setter = getattr(sv.Config, "set_" + name)
            before = getattr(sv.Config, name)
            for k, value, exc, text in WRONG_TYPES:
                if k != kind:
                    continue
                with self.subTest(name=name, value=value):
                    with ts.CallLog() as log:
                        self.assertRaisesText(exc, text and text.format(name=name), setter, value)
                    self.assertEqual(log.lines, [])
                    self.assertTrue(hasattr(sv.Config, name))
                    self.assertEqual(getattr(sv.Config, name), before)
        name, value = REFUSED_BY_DOTNET
        before = sv.Config.load_time_out
        e = self.assertRaisesText(RuntimeError, None, sv.Config.set_load_time_out, value)
        self.assertTrue(str(e).startswith("Proxy error(System.ArgumentOutOfRangeException)"), str(e))
        self.assertEqual(sv.Config.load_time_out, before)

    def test_reading_and_the_refused_ways_of_writing(self):
        c = sv.Config()
        with ts.CallLog() as log:
            self.assertEqual(sv.Config.lazy_loading, c.lazy_loading)
        self.assertEqual(log.lines, [CFG + "getsa_LazyLoading"] * 2)
        before = sv.Config.lazy_loading
        with ts.CallLog() as log:
            with self.assertRaises(TypeError):
                sv.Config.lazy_loading = not before
            self.assertRaisesText(AttributeError, "'orlask.sheetvellum.Config' object attribute 'lazy_loading' "
                                  "is read-only", setattr, c, "lazy_loading", not before)
            self.assertRaises(TypeError, sv.Config.set_lazy_loading)
            self.assertRaises(TypeError, sv.Config.set_lazy_loading, value=True)
        self.assertEqual(log.lines, [])
        self.assertEqual(sv.Config.lazy_loading, before)
        self.assertEqual(repr(sv.Config.__dict__["lazy_loading"]),
                         "<attribute 'lazy_loading' of 'orlask.sheetvellum.Config' objects>")
        self.assertEqual([n for n in vars(sv.Config) if n.startswith("set_")][2:],
                         ["set_" + n for n, _, _ in CONFIG])

    def test_construction(self):
        self.assertRaises(TypeError, sv.Config, 1)
        self.assertRaises(TypeError, sv.Config, x=1)
        with ts.CallLog() as log:
            c = sv.Config()
        self.assertEqual(log.lines, [CFG + "ctor_000_Config"])
        self.assertEqual(c.get_type().name, "Orlask.SheetVellum.Config")
        self.assertIs(sv.Config._is_assignable(c), True)

    def test_font_folders_reach_dotnet(self):
        self.assertRaisesText(TypeError, None, sv.Config.set_font_folder, "/f")
        sv.Config.set_font_folder(recursive=True, font_folder="/f")
        self.assertEqual(_config_folders(), '["/f"] 1')
        folders = ["a", "b"]
        refs = sys.getrefcount(folders)
        sv.Config.set_font_folders(folders, True)
        self.assertEqual(sys.getrefcount(folders), refs)
        for value, kind, held in ((folders, "k2", '["a", "b"] 1'), (("a", None), "k3", '["a", null] 1'),
                                  (ts.xyz(), "k0", '["x", "y", "z"] 1'), (None, "k0", "[] 1"),
                                  # A str is a sequence of one-character folders.
                                  ("ab", "k3", '["a", "b"] 1')):
            with self.subTest(value=value):
                with ts.CallLog() as log:
                    self.assertIsNone(sv.Config.set_font_folders(value, True))
                self.assertEqual(_config_folders(), held)
                self.assertEqual(log.calls(CFG + "call_000_SetFontFolders")[0].split(" ")[1], kind)
        sv.Config.set_font_folders(font_folders=["k"], recursive=False)
        for value, exc, text in (([1], TypeError, "can't build String from 'int'"),
                                 (b"ab", TypeError, "can't build String from 'int'"),
                                 ((x for x in []), TypeError, "can't build Array value from 'generator'"),
                                 (5, TypeError, "can't build Array value from 'int'")):
            with ts.CallLog() as log:
                self.assertRaisesText(exc, text, sv.Config.set_font_folders, value, True)
            self.assertEqual(log.calls(CFG + "call_000_SetFontFolders"), [])
            self.assertEqual(_config_folders(), '["k"] 0')


class VellumOptionsTests(HandleAccounting, RaisesText, unittest.TestCase):
    def test_defaults_come_from_dotnet(self):
        o = sv.VellumOptions()
        self.assertEqual([n for n, _, _ in OPTIONS], [n for n in vars(sv.VellumOptions) if not n.startswith("_")
                                                       and n != "get_type"])
        for name, _, _ in OPTIONS:
            self.assertEqual(getattr(o, name), DEFAULTS[name], name)

    def test_every_property_round_trips_per_object(self):
        o, other = sv.VellumOptions(), sv.VellumOptions()
        config = [getattr(sv.Config, n) for n, _, _ in CONFIG]
        for name, managed, kind in OPTIONS:
            for value in VALUES.get(kind, []):
                if not accepted(name, kind, value):
                    continue
                with self.subTest(name=name, value=value), ts.CallLog() as log:
                    setattr(o, name, value)
                    got = getattr(o, name)
                    self.assertEqual(got, value)
                    self.assertIs(type(got), type(value))
                self.assertEqual([l.split(" ")[0] for l in log.lines], [OPT + "set_" + managed, OPT + "get_" + managed])
        for name, _, _ in OPTIONS:
            self.assertEqual(getattr(other, name), DEFAULTS[name], name)
        self.assertEqual([getattr(sv.Config, n) for n, _, _ in CONFIG], config)

    def test_wrong_values_and_deletion(self):
        o = sv.VellumOptions()
        kinds = dict((n, k) for n, _, k in OPTIONS)
        for name, _, kind in OPTIONS:
            for k, value, exc, text in WRONG_TYPES:
                if k == kind:
                    with self.subTest(name=name, value=value), ts.CallLog() as log:
                        self.assertRaisesText(exc, text and text.format(name=name), setattr, o, name, value)
                    self.assertEqual(log.lines, [])
            with ts.CallLog() as log:
                self.assertRaises(AttributeError, delattr, o, name)
            self.assertEqual(log.lines, [])
        self.assertEqual(kinds["font_folders"], "array")
        self.assertRaisesText(TypeError, "can't build Array value from 'int'", setattr, o, "font_folders", 5)
        self.assertRaisesText(TypeError, "can't build WeftCacheForStream value from 'orlask.sheetvellum.VellumOptions'",
                              setattr, o, "cache_imp", sv.VellumOptions())
        e = self.assertRaisesText(RuntimeError, None, setattr, o, *REFUSED_BY_DOTNET)
        self.assertTrue(str(e).startswith("Proxy error(System.ArgumentOutOfRangeException)"))
        self.assertEqual(o.load_time_out, DEFAULTS["load_time_out"])
        self.assertRaises(TypeError, sv.VellumOptions, 1)
        for name, _, _ in OPTIONS:
            self.assertEqual(getattr(o, name), DEFAULTS[name], name)

    def test_font_folders_are_the_options_own_array(self):
        o = sv.VellumOptions()
        o.font_folders = ["x", "y", "z"]
        a = o.font_folders
        self.assertIs(type(a), StrArray)
        self.assertIsInstance(a, sv._bindery._interop._ArrayWrapper)
        self.assertEqual(list(a), ["x", "y", "z"])
        self.assertIsNot(o.font_folders, a)
        a[0] = "q"
        a[1] = None
        self.assertEqual(list(o.font_folders), ["q", None, "z"])
        o.font_folders = ("t", None)
        self.assertEqual(o.font_folders[:], ["t", None])
        self.assertEqual(list(a), ["q", None, "z"])
        # A managed array is kept as itself: .NET sees later changes made through it.
        m = ts.xyz()
        o.font_folders = m
        m[2] = "w"
        self.assertEqual(o.font_folders[:], ["x", "y", "w"])
        o.font_folders = a
        self.assertEqual(o.font_folders[:], ["q", None, "z"])
        before = o.font_folders[:]
        self.assertRaisesText(TypeError, "can't build String from 'int'", setattr, o, "font_folders", ["a", 1])
        self.assertEqual(o.font_folders[:], before)
        o.font_folders = None
        self.assertIsNone(o.font_folders)

    def test_cache_imp(self):
        o = sv.VellumOptions()
        c = sv.VellumWorkbook.cache_imp
        with ts.CallLog() as log:
            o.cache_imp = c
        self.assertNotEqual(log.lines, [OPT + "set_CacheImp h0 h0"])
        back = o.cache_imp
        self.assertIsInstance(back, sv.WeftCacheForStream)
        self.assertEqual(back, c)
        self.assertIsNot(back, c)
        with ts.CallLog() as log:
            o.cache_imp = None
        self.assertTrue(log.lines[0].endswith(" h0"), log.lines)
        self.assertIsNone(o.cache_imp)


CONFIG_ENTRIES = (["ctor_000_Config", "call_000_SetFontFolder", "call_000_SetFontFolders"] +
                  [f % m for _, m, _ in CONFIG for f in ("getsa_%s", "setsa_%s")] +
                  ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"])
OPTIONS_ENTRIES = (["ctor_000_VellumOptions"] + [f % m for _, m, _ in OPTIONS for f in ("get_%s", "set_%s")] +
                   ["btp_TypeOf", "btp_CastTo", "btp_ReInterpretObj", "btp_CastAs", "btp_IsAssignable"])

_FAILURES = r"""
import _svprobe
def failure(expr):
    try:
        eval(expr)
    except Exception as e:
        cause = e.__cause__
        return [type(e).__name__, str(e), None if cause is None else str(cause)]
    return ["ok"]
"""


class BrokenTables(unittest.TestCase):
    """Children whose wrapper library refuses one entry point."""

    def test_binding_order(self):
        path = request_journal(self)
        run_child("sv.Config._is_assignable(None)\nsv.VellumOptions._is_assignable(None)\n",
                  SVSTUB_WRAP_JOURNAL=path)
        self.assertEqual(requests(path, NS + "WrpCs_Config_30373446"), CONFIG_ENTRIES)
        self.assertEqual(requests(path, NS + "WrpCs_VellumOp_A3D751D8"), OPTIONS_ENTRIES)
        self.assertEqual((len(CONFIG_ENTRIES), len(OPTIONS_ENTRIES)), (48, 50))

    def test_every_static_member_of_config_passes_the_gate(self):
        cls = NS + "WrpCs_Config_30373446"
        out = run_child(_FAILURES + "for e in %r:\n    out[e] = failure(e)\n" % GATED_CONFIG,
                        SVSTUB_WRAP_REFUSE=cls + ":getsa_LoadTimeOut=-1")
        message = binding_message(cls, "getsa_LoadTimeOut", -1)
        for expr in GATED_CONFIG:
            self.assertEqual(out[expr], ["TypeError", message, None], expr)

    def test_string_arrays_rely_on_the_generic_enumerable(self):
        cls = "Orlask.Bindery.Generic.SiApiEnumerable_CBE911FC"
        body = _FAILURES + r"""
o = sv.VellumOptions()
o.font_folders = ["a"]
live = _svprobe.handle_counts()[0]
out["read"] = failure("o.font_folders")
out["freed"] = _svprobe.handle_counts()[0] == live
out["set"] = failure("o.__setattr__('font_folders', ('b',))")
"""
        out = run_child(body, SVSTUB_WRAP_REFUSE=cls + ":GetEnumerator=-1")
        self.assertEqual(out["read"], ["TypeError", "one or more refereced type is not initialized",
                                       binding_message(cls, "GetEnumerator", -1)])
        self.assertIs(out["freed"], True)
        self.assertEqual(out["set"], ["ok"])

    def test_the_generic_enumerator_relies_on_the_disposable_table(self):
        cls = "Orlask.Bindery.Interop.SiApiDisposable"
        body = _FAILURES + r"""
o = sv.VellumOptions()
o.font_folders = ["a"]
a = o.font_folders
out["iter"] = failure("iter(a)")
out["list"] = failure("a[:]")
"""
        out = run_child(body, SVSTUB_WRAP_REFUSE=cls + ":btp_IsAssignable=-1")
        self.assertEqual(out["iter"], ["TypeError", "one or more refereced type is not initialized",
                                       binding_message(cls, "btp_IsAssignable", -1)])
        self.assertEqual(out["list"], ["ok"])


GATED_CONFIG = ["sv.Config.lazy_loading", "sv.Config.set_lazy_loading(True)", "sv.Config()",
                "sv.Config._type_of()", "sv.Config.set_font_folder('a', True)",
                "sv.Config.set_font_folders(['a'], True)", "sv.Config.base_route_name"]


if __name__ == "__main__":
    unittest.main()
