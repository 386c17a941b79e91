"""The generic string array `_ArrayWrapper_CBE911FC` over a real .NET string[] and its
enumerator: the sub-module and its markers, the list protocol with str elements (what the
managed side is asked, from the stand-in's call log), iteration, the built-ins, the
string-array argument converter and the two generic callback rows driven from .NET."""
import ctypes
import sys
import unittest

from support import HandleAccounting, RaisesText
import list_support as ts

import orlask.sheetvellum as sv
import _svprobe

GENERIC = sv._bindery._generic
StrArray = GENERIC._ArrayWrapper_CBE911FC
StrIter = GENERIC._IterWrapper_CBE911FC
INTEROP = ts.INTEROP
ARRAY_NAME = "orlask.sheetvellum._bindery._generic._ArrayWrapper_CBE911FC"
ITER_NAME = "orlask.sheetvellum._bindery._generic._IterWrapper_CBE911FC"
A = "SiApiArray_CBE911FC."

_row_proto = ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object, ctypes.c_int, ctypes.POINTER(ctypes.c_void_p))
_list_row = ts.bind_probe("ListRow", _row_proto, "GenericProbes")
_seq_row = ts.bind_probe("SequenceRow", _row_proto, "GenericProbes")
_list_row_then_replace = ts.bind_probe("ListRowThenReplace", _row_proto, "GenericProbes")


def convert(value):
    fn = ts.MODULE.wrpPygn_conv_py_to_clr_array_CBE911FC
    fn.argtypes = [ctypes.py_object, ctypes.POINTER(ts.VariantArg)]
    fn.restype = ctypes.c_int
    out = ts.VariantArg()
    if fn(value, ctypes.byref(out)) != 1:
        raise AssertionError("the converter failed without raising")
    return out.kind, out.payload


class SubModule(unittest.TestCase):
    def test_types_and_markers(self):
        self.assertNotIn("orlask.sheetvellum._bindery._generic", sys.modules)
        self.assertEqual(StrArray.__name__, "_ArrayWrapper_CBE911FC")
        self.assertEqual(StrArray.__module__, "orlask.sheetvellum._bindery._generic")
        self.assertIs(StrArray.__base__, INTEROP._ArrayWrapper)
        self.assertIs(StrIter.__base__, object)
        lists = {INTEROP._IListWrapper, INTEROP._IColWrapper, INTEROP._IterableWrapper}
        self.assertEqual(set(StrArray._additional_interfaces), lists)
        self.assertEqual(set(StrArray._implicit_interfaces), lists)
        iters = {INTEROP._IDisposableWrapper, INTEROP._IterWrapper}
        self.assertEqual(set(StrIter._additional_interfaces), iters)
        self.assertEqual(set(StrIter._implicit_interfaces), iters)
        for t in (StrArray, StrIter):
            self.assertIsNone(t._orlask_clr_host)
            self.assertIsNone(t._orlask_clr_castable_obj)
            self.assertRaisesRegex(TypeError, "no available constructor", t)
        # Every slot is the type's own, and the base refuses a Python subclass as before.
        for slot in ("__len__", "__getitem__", "__setitem__", "__iter__", "index", "sort"):
            self.assertIsNot(StrArray.__dict__.get(slot), None, slot)
        with self.assertRaises(TypeError):
            type("Sub", (INTEROP._ArrayWrapper,), {})


class StringArrayProtocol(HandleAccounting, RaisesText, unittest.TestCase):
    def test_reads(self):
        a = ts.xyz()
        self.assertEqual((len(a), a.length, a[0], a[-1]), (3, 3, "x", "z"))
        self.assertRaisesText(IndexError, "list index out of range", lambda: a[5])
        self.assertRaisesText(IndexError, "list index out of range", lambda: a[-4])
        for result, expected in ((a[1:], ["y", "z"]), (a[::-2], ["z", "x"]), (a + ["w"], ["x", "y", "z", "w"]),
                                 (a + ("w",), ["x", "y", "z", "w"]), (a * 2, ["x", "y", "z"] * 2),
                                 (a.copy(), ["x", "y", "z"])):
            self.assertIs(type(result), list)
            self.assertEqual(result, expected)
        with ts.CallLog() as log:
            self.assertEqual(a * 0, [])
        self.assertEqual(log.lines, [])
        b = a
        b += ["w"]
        self.assertEqual(b, ["x", "y", "z", "w"])
        self.assertIs(type(b), list)
        self.assertEqual(list(a), ["x", "y", "z"])

    def test_writes_and_elements(self):
        a = ts.xyz()
        a[0] = "\u00e9"
        a[1] = None
        a[-1] = "\U0001f600"
        self.assertEqual(a[:], ["\u00e9", None, "\U0001f600"])
        self.assertRaisesText(TypeError, "can't build String from 'int'", a.__setitem__, 0, 1)
        self.assertRaisesText(TypeError, "can't build String from 'bytes'", a.__setitem__, 0, b"x")
        self.assertRaisesText(IndexError, "list index out of range", a.__setitem__, 3, "q")
        # Searching converts the value as an element: a non-str raises instead of answering.
        self.assertRaisesText(TypeError, "can't build String from 'int'", lambda: 5 in a)
        self.assertTrue(None in a)
        self.assertFalse("x" in a)
        self.assertIs(a.contains("\u00e9"), True)
        self.assertRaisesText(TypeError, "can't build String from 'int'", a.count, 5)
        for key in (0, slice(2, 2), 2 ** 40, slice(None)):
            self.assertRaisesText(ValueError, "elements removing not supported", a.__delitem__, key)
        self.assertEqual(len(a), 3)

    def test_slice_assignment(self):
        a = ts.xyz()
        self.assertRaisesText(ValueError, "attempt to assign sequence of size 1 to extended slice of size 2",
                              a.__setitem__, slice(0, 2), ["m"])
        self.assertRaisesText(TypeError, "must assign iterable to extended slice",
                              a.__setitem__, slice(None, None, 2), (x for x in "ab"))
        self.assertRaisesText(TypeError, "can't build String from 'int'", a.__setitem__, slice(0, 2), ["m", 1])
        a[::2] = ("p", None)
        self.assertEqual(a[:], ["p", "y", None])
        # Another string array goes over in one call.
        other = ts.strings(["k", "l", "m"])
        with ts.CallLog() as log:
            a[0:3] = other
        self.assertEqual(log.calls(A + "MpSetItems"), [A + "MpSetItems 0 3 1"])
        self.assertEqual(log.calls(A + "SqSetItemNoChek"), [])
        self.assertEqual(a[:], ["k", "l", "m"])
        a[::-1] = a
        self.assertEqual(a[:], ["m", "l", "k"])

    def test_index_count_sort_reverse(self):
        a = ts.strings(["b", "a", "c", "a"])
        self.assertEqual((a.index("a"), a.index("a", 2), a.index("a", -2, 4), a.count("a")), (1, 3, 3, 2))
        self.assertRaisesText(ValueError, "value is not in list", a.index, "nope")
        self.assertRaisesText(OverflowError, "the index (2147483648) is out of the INT32 range", a.index, "a", 2 ** 31)
        with ts.CallLog() as log:
            a.index("a", -2)
        self.assertEqual(log.calls(A + "IndexBy"), [A + "IndexBy 1 -2 0 0"])
        with ts.CallLog() as log:
            a.sort(reverse=True)
        self.assertEqual(log.calls(A + "Sort"), [A + "Sort 1"])
        self.assertEqual(a[:], ["c", "b", "a", "a"])
        a.reverse()
        self.assertEqual(a[:], ["a", "a", "b", "c"])
        self.assertRaisesText(ValueError, "custom sorting key is not supported", a.sort, key=len)

    def test_iteration(self):
        a = ts.strings(["x", None])
        it = iter(a)
        self.assertIs(type(it), StrIter)
        self.assertIs(iter(it), it)
        self.assertEqual(list(it), ["x", None])
        self.assertRaises(StopIteration, next, it)
        with iter(a) as it2:
            self.assertIsInstance(it2, StrIter)
            self.assertEqual(next(it2), "x")
        self.assertIs(StrIter._is_assignable(it), True)
        self.assertIs(StrIter._is_assignable(a), False)
        self.assertEqual(tuple(StrIter._cast_as(None))[:2], (0, None))
        status, same = tuple(StrIter._cast_as(it))[:2]
        self.assertEqual((status, type(same)), (1, StrIter))
        self.assertRaisesText(TypeError, "cannot convert from  'int' to '%s'" % ITER_NAME, StrIter._reinterpret_obj, 1)
        self.assertRaisesText(TypeError, "cannot convert from  '%s' to '%s'" % (ITER_NAME, ITER_NAME),
                              StrIter._reinterpret_obj, it)

    def test_builtins(self):
        a = ts.xyz()
        self.assertIsInstance(a, INTEROP._ArrayWrapper)
        self.assertEqual(StrArray._type_of().name, "System.String[]")
        with ts.CallLog() as log:
            self.assertEqual(tuple(StrArray._cast_as(None))[:2], (0, None))
        self.assertEqual(log.lines, [])
        with ts.CallLog() as log:
            status, value = tuple(StrArray._cast_to(None))[:2]
        self.assertEqual((status, value), (1, None))
        self.assertEqual(log.calls(A + "btp_CastTo"), [A + "btp_CastTo"])
        status, b = tuple(StrArray._cast_as(a))[:2]
        self.assertEqual(status, 1)
        self.assertIs(type(b), StrArray)
        b[0] = "q"
        self.assertEqual(a[0], "q")
        self.assertIs(StrArray._is_assignable(a), True)
        self.assertIs(StrArray._is_assignable(ts.make_list(["x"])), False)
        self.assertIs(StrArray._is_assignable(None), False)
        self.assertEqual(tuple(a._cast_from(a))[:2], (0, None))
        r = StrArray._reinterpret_obj(a)
        self.assertIs(type(r), StrArray)
        self.assertEqual(r[:], a[:])


class Converter(HandleAccounting, RaisesText, unittest.TestCase):
    def test_kinds(self):
        a = ts.xyz()
        self.assertEqual(convert(None), (0, None))
        kind, payload = convert(a)
        self.assertEqual(kind, 0)
        self.assertIsNotNone(payload)
        lst, tup, text = ["a"], ("a", None), "ab"
        self.assertEqual(convert(lst), (2, id(lst)))
        sub = type("L", (list,), {})()
        self.assertEqual(convert(sub), (2, id(sub)))
        self.assertEqual(convert(tup), (3, id(tup)))
        # A str is a sized sequence: it stands for a list of its characters.
        self.assertEqual(convert(text), (3, id(text)))
        # A runtime array is not a string array; .NET decides whether it is assignable.
        strings_as_runtime = _svprobe.wrap_handle(_svprobe.make_handle("ArrayProbes", "MakeArray", 3),
                                                  INTEROP._ArrayWrapper)
        self.assertEqual(convert(strings_as_runtime)[0], 0)
        objects = _svprobe.wrap_handle(_svprobe.make_handle("ArrayProbes", "MakeArray", 0), INTEROP._ArrayWrapper)
        self.assertRaisesText(TypeError, "can't build Array value from "
                              "'orlask.sheetvellum._bindery._interop._ArrayWrapper'", convert, objects)
        for value, name in ((5, "int"), ((x for x in "a"), "generator"), ({"a": 1}, "dict"), ({"a"}, "set")):
            self.assertRaisesText(TypeError, "can't build Array value from '%s'" % name, convert, value)
        # An instance that holds no handle is refused rather than passed as null.
        self.assertRaises(ValueError, convert, StrArray.__new__(StrArray))


class CallbackRows(HandleAccounting, unittest.TestCase):
    """The generic rows as the managed side calls them (probes of GenericProbes)."""

    def call(self, row, obj, index):
        out = ctypes.c_void_p()
        try:
            rc = row(obj, index, ctypes.byref(out))
        except Exception as e:  # noqa: BLE001 (the pending error the row left)
            return None, e
        return rc, ts.take_new_reference(out.value) if out.value else None

    def test_list_row(self):
        items = ["a", None]
        self.assertEqual(self.call(_list_row, items, 0), (0, "a"))
        self.assertEqual(self.call(_list_row, items, 1), (0, None))
        for index in (5, -1):
            rc, e = self.call(_list_row, items, index)
            self.assertIsNone(rc)
            self.assertIsInstance(e, IndexError)
        rc, e = self.call(_list_row, [1], 0)
        self.assertEqual(str(e), "can't build String from 'int'")

    def test_sequence_row(self):
        item = "".join(["se", "q"])
        seq = ("a", item)
        before = sys.getrefcount(item)
        self.assertEqual(self.call(_seq_row, seq, -1), (0, "seq"))
        self.assertEqual(sys.getrefcount(item), before)
        self.assertEqual(self.call(_seq_row, seq, 0), (0, "a"))
        self.assertIsInstance(self.call(_seq_row, seq, 2)[1], IndexError)
        rc, e = self.call(_seq_row, ("a", b"x"), 1)
        self.assertIsNone(rc)
        self.assertEqual(str(e), "can't build String from 'bytes'")

    def test_list_items_are_copied_before_the_next_callback(self):
        items = ["".join(["fr", "esh", str(i)]) for i in range(2)]
        self.assertEqual(self.call(_list_row_then_replace, items, 1), (0, "fresh1"))
        self.assertEqual(items, ["fresh0", "replaced"])


if __name__ == "__main__":
    unittest.main()
