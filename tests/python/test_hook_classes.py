"""The calculation, cache and update hooks and the cell error against the stand-in library:
WeftAbstractCalculationEngine.calculate, WeftCalculationData and WeftReferredArea, the
cache's streams (a Python file object handed back as itself), the update monitor's cells
of every kind, WeftCellException, and the process-wide hook properties of VellumWorkbook
with hooks that record what they are told."""
import datetime
import decimal
import io
import json
import sys
import unittest
import uuid

import _svprobe
import orlask.sheetvellum as sv
from support import HandleAccounting
from object_support import live_handles
from hook_support import (AREA, CELL_ERROR, CELL_ERROR_GAP, DATA, DATA_WITH_UNREGISTERED, ECHO_CACHE, ERROR_AREA,
                          ENGINE, MONITOR, SINGLE_CELL, UNREGISTERED_AREA, install, make, release_echoes,
                          take_log)

VW = sv.VellumWorkbook
interop = sv._bindery._interop
NO_CTOR = "type has no available constructor"


def hooks_restored(test):
    """Saves the three hooks and restores them after the test."""
    for name, setter in (("cache_imp", VW.set_cache_imp), ("calculate_engine", VW.set_calculate_engine),
                         ("update_monitor", VW.set_update_monitor)):
        test.addCleanup(setter, getattr(VW, name))
    test.addCleanup(take_log)


class Fake(object):
    """Carries the host marker without being a wrapper."""
    _orlask_clr_host = None


class NonConstructibleTest(unittest.TestCase):
    def test_types_python_cannot_make_or_extend(self):
        for t in (sv.WeftAbstractCalculationEngine, sv.WeftCalculationData, sv.WeftReferredArea,
                  sv.WeftCacheForStream, sv.WeftUpdateMonitor, sv.WeftCellException):
            with self.subTest(t.__name__):
                with self.assertRaises(TypeError) as cm:
                    t()
                self.assertEqual(str(cm.exception), NO_CTOR)
                with self.assertRaises(TypeError):
                    type("Sub", (t,), {})


class CalculationDataTest(HandleAccounting, unittest.TestCase):
    def test_members(self):
        d = make(DATA)
        self.assertIs(type(d), sv.WeftCalculationData)
        self.assertEqual((d.row, d.column, d.sheet_name, d.formula, d.function_name, d.param_count,
                          d.value, d.string_value),
                         (4, 2, "Sheet1", '=SUM(B1:C3, 7, "txt")', "SUM", 3, 1.5, "1.5"))
        self.assertEqual([d.get_param_value(1), d.get_param_value(index=2)], [7.0, "txt"])
        self.assertEqual([d.get_param_text(i) for i in range(3)], ["B1:C3", "7", '"txt"'])
        for name in ("row", "column", "param_count", "formula"):
            with self.assertRaises(AttributeError):
                setattr(d, name, 1)
        with self.assertRaises(AttributeError):
            del d.calculated_value

    def test_index_argument(self):
        d = make(DATA)
        with self.assertRaises(OverflowError) as cm:
            d.get_param_value(2 ** 31)
        self.assertEqual(str(cm.exception), "value '2147483648' is out of the INT32 range")
        with self.assertRaises(TypeError) as cm:
            d.get_param_value("1")
        self.assertEqual(str(cm.exception), "integer argument expected, got 'str'")
        # -2**31 reaches .NET, which finds it out of range.
        for index in (-2 ** 31, 3):
            with self.assertRaises(RuntimeError) as cm:
                d.get_param_text(index)
            self.assertTrue(str(cm.exception).startswith(
                "Proxy error(System.ArgumentOutOfRangeException): "), cm.exception)

    def test_calculated_value_round_trip(self):
        d = make(DATA)
        area = d.get_param_value(0)
        u = uuid.UUID("12345678-1234-5678-1234-567812345678")
        # (value set, value .NET gives back): .NET has no date, time or tuple of its own.
        cases = [(None, None), (True, True), (False, False), (1, 1), (-2 ** 63, -2 ** 63), (1.5, 1.5),
                 ("s\u03a9", "s\u03a9"), (b"b", bytearray(b"b")), (decimal.Decimal("1.25"), decimal.Decimal("1.25")),
                 (datetime.datetime(2020, 1, 2, 3, 4, 5, 6), datetime.datetime(2020, 1, 2, 3, 4, 5, 6)),
                 (datetime.date(2020, 1, 2), datetime.datetime(2020, 1, 2)),
                 (datetime.timedelta(1, 2, 3), datetime.timedelta(1, 2, 3)), (u, u),
                 ([1, "x", [2.5]], [1, "x", [2.5]]), ((1, None), [1, None])]
        for value, expected in cases:
            with self.subTest(value=value):
                d.calculated_value = value
                got = d.calculated_value
                self.assertEqual(got, expected)
                self.assertIs(type(got), type(expected))
        d.calculated_value = area
        back = d.calculated_value
        self.assertIs(type(back), sv.WeftReferredArea)
        self.assertTrue(back == area)
        with self.assertRaises(TypeError) as cm:
            d.calculated_value = object()
        self.assertEqual(str(cm.exception), "unknown variant type")
        self.assertTrue(d.calculated_value == area)  # a refused value changes nothing
        # A value holding a lone surrogate is data: .NET takes it as it is, and reading it
        # back is a decoding error that carries the text's UTF-16 code units.
        for value in ("a\ud800b", "\U0001F600\udcfe", ["x", "\udcff"]):
            with self.subTest(value=value):
                d.calculated_value = value
                with self.assertRaises(UnicodeDecodeError) as cm:
                    d.calculated_value
                e = cm.exception
                self.assertEqual(e.reason, "lone surrogate in a text from .NET")
                text = value if isinstance(value, str) else value[1]
                self.assertEqual(e.object.decode("utf-16-le", "surrogatepass"), text)

    def test_referred_area(self):
        a = make(DATA).get_param_value(0)
        self.assertIs(type(a), sv.WeftReferredArea)
        self.assertEqual(a.get_value(col_offset=1, row_offset=2), "r2c1")
        self.assertEqual(a.get_value(2, 1), "r2c1")
        self.assertEqual(a.get_values(), [["r0c0", "r0c1"], ["r1c0", "r1c1"], ["r2c0", "r2c1"]])
        self.assertEqual((a.is_external_link, a.external_file_name, a.sheet_name, a.is_area, a.start_row,
                          a.start_column, a.end_row, a.end_column), (True, "book2.xlsx", "Data", True, 3, 1, 5, 2))
        self.assertEqual(repr(a), "[book2.xlsx]Data!B4:C6")
        cell = make(SINGLE_CELL)
        self.assertEqual((cell.is_area, cell.is_external_link, cell.external_file_name, cell.get_values()),
                         (False, False, None, 2.5))
        # An error value (a cell's #N/A) reaches Python as its code.
        errors = make(ERROR_AREA)
        self.assertEqual((errors.get_values(), errors.get_value(0, 0)), ([["#N/A", 1.0]], "#N/A"))
        names = [k for k in vars(sv.WeftReferredArea) if not k.startswith("_") and k not in
                 ("get_values", "get_value", "get_type")]
        self.assertEqual(names, ["is_external_link", "external_file_name", "sheet_name", "is_area",
                                 "end_column", "start_column", "end_row", "start_row"])
        for name in ("is_area", "start_row"):
            with self.assertRaises(AttributeError):
                setattr(a, name, 1)

    def test_unregistered_subtype_frees_its_handle(self):
        start = live_handles()
        with self.assertRaises(TypeError) as cm:
            make(UNREGISTERED_AREA)
        self.assertEqual(str(cm.exception), "unknown wrapper type")
        d = make(DATA_WITH_UNREGISTERED)
        with self.assertRaises(TypeError) as cm:
            d.get_param_value(0)
        self.assertEqual(str(cm.exception), "unknown wrapper type")
        del d
        self.assertEqual(live_handles(), start)


class CalculationEngineTest(HandleAccounting, unittest.TestCase):
    def setUp(self):
        hooks_restored(self)
        self.default_engine = VW.calculate_engine
        install(ENGINE)
        take_log()

    def test_calculate(self):
        engine = VW.calculate_engine
        self.assertEqual(engine.get_type().name, "Orlask.Bindery.Interop.RecordingEngine")
        d = make(DATA)
        self.assertIsNone(engine.calculate(d))
        first = take_log()
        self.assertIsNone(engine.calculate(data=d))
        self.assertEqual(take_log(), first)
        self.assertEqual(first, ['calculate Sheet1!4,2 =SUM(B1:C3, 7, "txt")'])
        self.assertEqual(d.calculated_value, "calc:SUM")
        engine.calculate(None)
        self.assertEqual(take_log(), ["calculate null"])
        for arg, name in ((1, "int"), (Fake(), "Fake"), (d.get_param_value(0), "orlask.sheetvellum.WeftReferredArea"),
                          (VW(), "orlask.sheetvellum.VellumWorkbook")):
            with self.assertRaises(TypeError) as cm:
                engine.calculate(arg)
            self.assertEqual(str(cm.exception), "can't build WeftCalculationData value from '%s'" % name)
        with self.assertRaises(ValueError):  # holds no managed object: never a null handle
            engine.calculate(sv.WeftCalculationData.__new__(sv.WeftCalculationData))
        self.assertEqual(take_log(), [])

    def test_update_cell_runs_the_installed_hooks(self):
        install(MONITOR)
        wb = VW()
        wb.import_excel_file("hooked", io.BytesIO(b"a,b\n1,2\n"), sv.WeftLoadFormat.CSV)
        answer = json.loads(wb.update_cell('{"cell": "C1", "value": "=SUM(A2:B2)"}', "hooked"))
        self.assertEqual((answer["value"], answer["formula"], answer["monitored"]), ("calc:SUM", "=SUM(A2:B2)", True))
        self.assertEqual(take_log(), ["calculate Sheet1!0,2 =SUM(A2:B2)",
                                      "after_update update_cell hooked [String:Sheet1!C1]"])
        # The default engine, put back, sums the referred area; without one nothing is calculated.
        VW.set_calculate_engine(self.default_engine)
        self.assertEqual(json.loads(wb.update_cell('{"cell": "C1", "value": "=SUM(A2:B2)"}', None))["value"], 3.0)
        VW.set_calculate_engine(None)
        self.assertIsNone(json.loads(wb.update_cell('{"cell": "C1", "value": "=SUM(A2:B2)"}', None))["value"])


class HookPropertiesTest(HandleAccounting, unittest.TestCase):
    def test_round_trips(self):
        hooks_restored(self)
        cache_wrapper = VW.cache_imp
        for prop, setter, kind, other in (("cache_imp", VW.set_cache_imp, ECHO_CACHE, VW.update_monitor),
                                          ("calculate_engine", VW.set_calculate_engine, ENGINE, cache_wrapper),
                                          ("update_monitor", VW.set_update_monitor, MONITOR, cache_wrapper)):
            with self.subTest(prop):
                declared = type(getattr(VW, prop))
                saved = getattr(VW, prop)
                install(kind)
                mine = getattr(VW, prop)
                self.assertIs(type(mine), declared)
                self.assertFalse(mine == saved)
                self.assertTrue(getattr(VW(), prop) == mine)
                self.assertIsNone(setter(saved))
                self.assertTrue(getattr(VW, prop) == saved)
                self.assertIsNone(setter(mine))
                self.assertTrue(getattr(VW, prop) == mine)
                with self.assertRaises(TypeError) as cm:
                    setter(other)
                self.assertEqual(str(cm.exception), "can't build %s value from '%s'"
                                 % (declared.__name__, type(other).__module__ + "." + type(other).__name__))
                with self.assertRaises(TypeError) as cm:
                    setter(Fake())
                self.assertEqual(str(cm.exception), "can't build %s value from 'Fake'" % declared.__name__)
                # A managed object that the declared type accepts, whatever its wrapper.
                disposable = interop._IDisposableWrapper._cast_to(saved)[1]
                self.assertIsNone(setter(disposable))
                self.assertTrue(getattr(VW, prop) == saved)


class CacheTest(HandleAccounting, unittest.TestCase):
    def test_streams_by_id(self):
        c = VW.cache_imp
        f = io.BytesIO(b"abc")
        refs = sys.getrefcount(f)
        self.assertIsNone(c.save_stream(f, "hook-k"))
        self.assertEqual(sys.getrefcount(f), refs)
        self.assertIs(c.is_existed("hook-k"), True)
        self.assertIs(c.is_existed(uid="zz"), False)
        self.assertEqual(c.load_stream("hook-k").read(), b"abc")
        self.assertIsNone(c.load_stream("zz"))
        self.assertEqual(c.get_file_url("hook-k"), "memory-cache://hook-k")
        self.assertIsNone(c.get_file_url("zz"))
        c.save_stream(uid="hook-k2", s=c.load_stream("hook-k"))  # a managed stream, by keyword
        self.assertEqual(c.load_stream("hook-k2").read(), b"abc")
        with self.assertRaises(TypeError) as cm:
            c.save_stream(io.StringIO(), "k")
        self.assertEqual(str(cm.exception), "can't build Stream from '_io.StringIO'")
        with self.assertRaises(RuntimeError) as cm:
            c.save_stream(None, None)
        self.assertIn("(Parameter 's')", str(cm.exception))

    def test_python_file_object_comes_back_as_itself(self):
        hooks_restored(self)
        install(ECHO_CACHE)
        c = VW.cache_imp
        f = io.BytesIO(b"".join([b"echo"]))
        refs = sys.getrefcount(f)
        c.save_stream(f, "e")
        self.assertEqual(sys.getrefcount(f), refs + 1)  # the cache holds one
        back = c.load_stream("e")
        self.assertIs(back, f)
        self.assertEqual(sys.getrefcount(f), refs + 2)
        del back
        self.assertEqual(sys.getrefcount(f), refs + 1)
        self.assertEqual(release_echoes(), 1)
        self.assertEqual(sys.getrefcount(f), refs)
        self.assertEqual(take_log(), ["save_stream e python"])


class UpdateMonitorTest(HandleAccounting, unittest.TestCase):
    def test_cells_of_every_kind(self):
        hooks_restored(self)
        install(MONITOR)
        m = VW.update_monitor
        array_list = _svprobe.wrap_handle(_svprobe.make_handle("ArrayProbes", "MakeArray", 2),
                                          interop._ArrListWrapper)
        cases = [(dict(cells=[1, "x"], uid="u", op="o"), "after_update o u [Int64:1,String:x]"),
                 (dict(op="o", uid=None, cells=(2.5,)), "after_update o null [Double:2.5]"),
                 (dict(op=None, uid="u", cells=None), "after_update null u null"),
                 (dict(op="o", uid="u", cells=range(2)), "after_update o u [Int64:0,Int64:1]"),
                 (dict(op="o", uid="u", cells=array_list),
                  "after_update o u [Int64:1,Int64:2,Int64:3,Int64:4,Int64:5,Int64:6,Int64:7]")]
        for kwargs, line in cases:
            with self.subTest(kwargs):
                self.assertIsNone(m.after_update(**kwargs))
                self.assertEqual(take_log(), [line])
        m.after_update("p", "q", ["c"])  # by position
        self.assertEqual(take_log(), ["after_update p q [String:c]"])
        for bad, name in ((5, "int"), ({1: 2}, "dict"), (iter([1]), "list_iterator")):
            with self.assertRaises(TypeError) as cm:
                m.after_update("o", "u", bad)
            self.assertEqual(str(cm.exception), "can't build ArrayList value from '%s'" % name)
        self.assertEqual(take_log(), [])


class CellExceptionTest(HandleAccounting, unittest.TestCase):
    def test_members(self):
        e = make(CELL_ERROR)
        self.assertIs(type(e), sv.WeftCellException)
        self.assertEqual((e.to_string(), repr(e)), ("disk gone", "disk gone"))
        self.assertIs(e.code, sv.WeftExceptionType.IO)
        self.assertEqual(e.code, 18)
        gap = make(CELL_ERROR_GAP).code
        self.assertIsInstance(gap, sv.WeftExceptionType)
        self.assertEqual(int(gap), 9)
        with self.assertRaises(AttributeError):
            e.code = sv.WeftExceptionType.IO
        with self.assertRaises(TypeError):
            raise e
        self.assertIs(sv.WeftCellException.__base__, object)


if __name__ == "__main__":
    unittest.main()
