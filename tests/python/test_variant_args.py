"""Variant classification (kinds 0-16) checked against what .NET received, and the
by-reference argument record with its write-back, across the real boundary."""
import array
import collections
import ctypes
import datetime
import decimal
import enum
import gc
import sys
import unittest
import uuid

from support import HandleAccounting
import list_support as ts

_variant = ts.MODULE.fn_conv_py_variant_to_clr_variant
_variant.argtypes = [ctypes.py_object, ctypes.POINTER(ts.VariantArg)]
_variant.restype = ctypes.c_int

_describe = ts.bind_probe("DescribeVariant", ctypes.PYFUNCTYPE(
    ctypes.c_int, ctypes.POINTER(ts.VariantArg), ctypes.POINTER(ctypes.c_void_p)))


def received(value):
    """(kind, payload, .NET's reading) of the record the converter filled for `value`."""
    record = ts.VariantArg(-1, None)
    _variant(value, ctypes.byref(record))
    out = ctypes.c_void_p()
    _describe(ctypes.byref(record), ctypes.byref(out))
    kind, payload, reading = ts.take_new_reference(out.value).split("|", 2)
    return int(kind), int(payload), reading


class Text(str):
    pass


class Real(float):
    pass


class Whole(int):
    pass


class Items(list):
    pass


class Pair(tuple):
    pass


class Blob(bytearray):
    pass


class Flag(enum.IntFlag):
    A = 1


class Impostor(object):
    """Carries the host marker, but is no wrapper: its "handle" must never be read."""
    _orlask_clr_host = None


class VariantKinds(HandleAccounting, unittest.TestCase):
    def test_python_objects_travel_borrowed_with_their_kind(self):
        # (value, kind, .NET's reading; "py:" is str() of the object the record lends)
        when = datetime.datetime(2024, 2, 29, 13, 14, 15, 16)
        g = uuid.UUID("12345678-9abc-def0-1234-56789abcdef0")
        cases = [
            (None, 0, "None"),
            (True, 5, "System.Boolean:True"),
            (False, 5, "System.Boolean:False"),
            (1, 6, "System.Int64:1"),
            (-2 ** 63, 6, "System.Int64:-9223372036854775808"),
            (2 ** 64 - 1, 6, "System.UInt64:18446744073709551615"),
            (Whole(7), 6, "System.Int64:7"),
            (1.0, 7, "System.Double:1"),
            (Real(2.5), 7, "System.Double:2.5"),
            (decimal.Decimal("1.5"), 8, "py:1.5"),
            (decimal.Decimal("1.5").as_tuple(), 9, "py:DecimalTuple(sign=0, digits=(1, 5), exponent=-1)"),
            (when, 10, "py:" + str(when)),
            (when.date(), 11, "py:2024-02-29"),
            (when.time(), 12, "py:13:14:15.000016"),
            (datetime.timedelta(days=1, seconds=2), 13, "py:1 day, 0:00:02"),
            (g, 14, "System.Guid:" + str(g)),
            ([1], 15, "py:[1]"),
            ((1,), 16, "py:(1,)"),
            ("h\u00e9llo \U0001f600", 3, "System.String:h\u00e9llo \U0001f600"),
            (Text("sub"), 3, "System.String:sub"),
            (b"ab", 4, "System.Byte[]:6162"),
            (bytearray(b"\x00\xff"), 4, "System.Byte[]:00ff"),
            (Blob(b"c"), 4, "System.Byte[]:63"),
            (memoryview(b"xyz")[1:], 4, "System.Byte[]:797a"),
        ]
        for value, kind, reading in cases:
            with self.subTest(value=value):
                self.assertEqual(received(value), (kind, id(value), reading))

    def test_wrapper_travels_as_its_handle(self):
        h = ts.make_handle(ts.LIST_OF_VALUES)
        w = ts._svprobe.wrap_handle(h, ts.IListWrapper)
        kind, payload, reading = received(w)
        self.assertEqual((kind, payload), (1, h))
        self.assertTrue(reading.startswith("System.Collections.Generic.List`1"), reading)
        self.assertTrue(reading.endswith(":Count=3"), reading)

    def test_an_int_flag_member_is_an_int(self):
        # An IntFlag member is an int subclass: it travels as an int.
        self.assertEqual(received(Flag.A), (6, id(Flag.A), "System.Int64:1"))

    def test_refused_values(self):
        null_wrapper = ts.IListWrapper.__new__(ts.IListWrapper)
        Point = collections.namedtuple("Point", "x y")
        for value in [Items(), Pair(), Point(1, 2), array.array("b", [1]), {}, set(), object(),
                      Impostor(), null_wrapper, ts.IListWrapper]:
            with self.subTest(value=type(value).__name__):
                record = ts.VariantArg(-1, None)
                with self.assertRaises(TypeError) as caught:
                    _variant(value, ctypes.byref(record))
                self.assertEqual(str(caught.exception), "unknown variant type")


# ---------------------------------------------------------------------------------------
# By-reference arguments: the record's converter, the managed call and the write-back, as
# a generated method with one by-reference string parameter runs them.
# ---------------------------------------------------------------------------------------
_byref = ts.MODULE.fn_conv_py_parbyref_to_clr_parbyref
_byref.argtypes = [ctypes.py_object, ctypes.POINTER(ts.PyParamByRef)]
_byref.restype = ctypes.c_int
_push = ts.MODULE.fn_push_parbyref_outvalue
_push.argtypes = [ctypes.py_object, ctypes.c_void_p]
_push.restype = ctypes.c_int
_string_converter = ctypes.cast(ts.MODULE.fn_conv_py_string_to_clr_string, ctypes.c_void_p).value
_by_ref_string = ts.bind_probe("ByRefString", ctypes.PYFUNCTYPE(
    ctypes.c_int, ctypes.POINTER(ts.PyStringArg), ctypes.POINTER(ctypes.c_void_p)))
_decref = ctypes.pythonapi.Py_DecRef
_decref.argtypes = [ctypes.c_void_p]


def call_by_ref(argument):
    """Returns the method's result, or raises as the generated method would."""
    value = ts.PyStringArg(-1, 0, None)  # the element's default: the null string
    record = ts.PyParamByRef(None, _string_converter, ctypes.addressof(value), None)
    slots = (ctypes.c_void_p * 2)()
    try:
        _byref(argument, ctypes.byref(record))
        try:
            _by_ref_string(ctypes.byref(value), slots)
        except RuntimeError:
            raise
        if _push(argument, slots[0]) != 0:
            raise AssertionError("write-back failed")
        slots[0] = None  # taken over by the list
        result = ts.take_new_reference(slots[1])
        slots[1] = None
        return result
    finally:
        for slot in slots:
            if slot:
                _decref(slot)
        if record.held:
            _decref(record.held)


class ByReference(HandleAccounting, unittest.TestCase):
    def test_value_in_and_out(self):
        cases = [
            ([], "result:null", ["out:null"]),
            ([None], "result:null", ["out:null"]),
            (["in"], "result:in", ["out:in"]),
            (["in", 5], "result:in", ["out:in", 5]),
        ]
        for argument, result, after in cases:
            with self.subTest(argument=list(argument)):
                self.assertEqual(call_by_ref(argument), result)
                self.assertEqual(argument, after)

    def test_refused_arguments(self):
        for argument, text in [
            (("x",), "argument should be empty list or list contains default value, not 'tuple'"),
            (ts_items(), "argument should be empty list or list contains default value, not 'Items'"),
            ([1], "can't build String from 'int'"),
        ]:
            with self.subTest(argument=argument):
                with self.assertRaises(TypeError) as caught:
                    call_by_ref(argument)
                self.assertEqual(str(caught.exception), text)

    def test_failing_call_leaves_the_list_and_releases_both_references(self):
        argument = ["fail"]
        gc.collect()
        before = len(gc.get_objects())
        for _ in range(2000):
            with self.assertRaises(RuntimeError) as caught:
                call_by_ref(argument)
        self.assertEqual(str(caught.exception), "Proxy error(System.InvalidOperationException): by-ref probe failure")
        self.assertEqual(argument, ["fail"])
        gc.collect()
        self.assertLess(len(gc.get_objects()) - before, 100)
        if hasattr(sys, "gettotalrefcount"):
            total = sys.gettotalrefcount()
            for _ in range(100):
                with self.assertRaises(RuntimeError):
                    call_by_ref(argument)
            self.assertLess(sys.gettotalrefcount() - total, 50)

    def test_item_is_held_while_the_call_runs(self):
        # The record keeps item 0 alive even when the list drops it meanwhile.
        text = "".join(["held", "-item"])
        argument = [text]
        value = ts.PyStringArg(-1, 0, None)
        record = ts.PyParamByRef(None, _string_converter, ctypes.addressof(value), None)
        _byref(argument, ctypes.byref(record))
        self.assertEqual(record.held, id(text))
        count = sys.getrefcount(text)
        del argument[0]
        self.assertEqual(sys.getrefcount(text), count - 1)
        _decref(record.held)
        self.assertEqual(sys.getrefcount(text), count - 2)


def ts_items():
    return Items(["x"])


if __name__ == "__main__":
    unittest.main()
