"""The array wrapper (a fixed-length .NET array) and the array-list wrapper (a .NET
ArrayList): reads, writes and slices against a Python list, what each hands the managed
side (the stand-in's call log), and both wrappers coming back from .NET's list rows."""
import ctypes
import unittest

from support import HandleAccounting, RaisesText
import list_support as ts

import _svprobe

ArrayWrapper = ts.INTEROP._ArrayWrapper
ArrListWrapper = ts.INTEROP._ArrListWrapper

# Kinds of ArrayProbes.MakeArray.
OBJECT_ARRAY, EMPTY_ARRAYLIST, ARRAYLIST_OF_VALUES, STRING_ARRAY, LONG_ARRAY, EMPTY_ARRAY = range(6)
INT32 = "the index (%d) is out of the INT32 range"

_capacity = ts.bind_probe("Capacity", ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.c_void_p), "ArrayProbes")
_fail_capacity = ts.bind_probe("SetCapacityFailure", ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.c_int),
                               "ArrayProbes")
_wrap_row = ts.bind_probe("WrapThroughRow", ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_int, ctypes.c_int),
                          "ArrayProbes")


def make(kind, wrapper):
    return _svprobe.wrap_handle(_svprobe.make_handle("ArrayProbes", "MakeArray", kind), wrapper)


def array(kind=OBJECT_ARRAY):
    return make(kind, ArrayWrapper)


def arrlist(items=None):
    if items is None:
        return make(ARRAYLIST_OF_VALUES, ArrListWrapper)
    al = make(EMPTY_ARRAYLIST, ArrListWrapper)
    for item in items:
        al.append(item)
    return al


class ArrayWrapperTests(HandleAccounting, RaisesText, unittest.TestCase):
    def test_registration_and_construction(self):
        expected = {ts.INTEROP._IterableWrapper, ts.INTEROP._IColWrapper, ts.IListWrapper}
        for t in (ArrayWrapper, ArrListWrapper):
            self.assertEqual(set(t._additional_interfaces), expected)
            self.assertEqual(set(t._implicit_interfaces), expected)
            self.assertIsNone(t._orlask_clr_host)
            self.assertRaises(TypeError, t)
            self.assertRaises(TypeError, t, 1)
        names = [n for n in vars(ts.INTEROP) if n.startswith("_") and not n.startswith("__")]
        self.assertEqual(names[names.index("_ArrayWrapper"):], ["_ArrayWrapper", "_ArrListWrapper",
                                                                 "_ShlBufferView", "_StreamWrapper"])

    def test_reads_and_slices_match_a_python_list(self):
        a, oracle = array(), [1, 2, 3, 4, 5]
        self.assertEqual((len(a), a.length, list(a)), (5, 5, oracle))
        for i in range(-5, 5):
            self.assertEqual(a[i], oracle[i])
        for s in (slice(1, 4), slice(None, None, -1), slice(4, 0, -2), slice(-2, None), slice(3, 3),
                  slice(None, None, 2), slice(10, 20)):
            self.assertEqual(a[s], oracle[s], s)
            self.assertIs(type(a[s]), list)
        self.assertRaisesText(IndexError, "list index out of range", lambda: a[5])
        self.assertRaisesText(IndexError, "list index out of range", lambda: a[-6])
        self.assertRaisesText(TypeError, "list indices must be integers or slices, not str", lambda: a["x"])
        self.assertEqual((3 in a, 9 in a, a.contains(2), a.count(4)), (True, False, True, 1))
        self.assertEqual((a.index(3), a.index(1, -5), a.index(5, 1, 5)), (2, 0, 4))
        self.assertRaisesText(ValueError, "value is not in list", a.index, 1, 1)
        self.assertRaisesText(OverflowError, INT32 % 2 ** 31, a.index, 1, 2 ** 31)
        self.assertEqual(a.copy(), oracle)
        self.assertEqual((a + [6], a + (6,), a + iter([6])), (oracle + [6],) * 3)
        self.assertRaisesText(ValueError, "argument must be iterable or sequence", lambda: a + 5)
        self.assertEqual((a * 2, 2 * a, a * 0, a * -3), (oracle * 2, oracle * 2, [], []))

    def test_writes_and_slice_assignment(self):
        a, oracle = array(), [1, 2, 3, 4, 5]
        for key, value in ((0, "x"), (-1, 2.5), (slice(1, 3), [7, 8]), (slice(None, None, -2), (9, 9, 9)),
                           (slice(0, 2), "ab")):
            a[key] = value
            oracle[key] = value
            self.assertEqual(list(a), oracle)
        a[1:3] = array(STRING_ARRAY)[0:2]  # a Python list source
        oracle[1:3] = ["b", "a"]
        self.assertEqual(list(a), oracle)
        self.assertRaisesText(ValueError, "attempt to assign sequence of size 1 to extended slice of size 2",
                              a.__setitem__, slice(1, 3), ["p"])
        self.assertRaisesText(TypeError, "must assign iterable to extended slice",
                              a.__setitem__, slice(None, None, 2), (x for x in "abc"))
        self.assertRaisesText(IndexError, "list index out of range", a.__setitem__, 5, 1)
        self.assertEqual(list(a), oracle)

    def test_managed_slice_source_goes_over_in_one_call(self):
        a, src = array(), array(STRING_ARRAY)
        with ts.CallLog() as log:
            a[0:3] = src
        self.assertEqual(log.calls("SiApiArray.MpSetItems"), ["SiApiArray.MpSetItems 0 3 1"])
        self.assertEqual(log.calls("SiApiArray.SqSetItemNoChek"), [])
        self.assertEqual(list(a), ["b", "a", "c", 4, 5])
        with ts.declining(), ts.CallLog() as log:
            a[::2] = src
        self.assertEqual(len(log.calls("SiApiArray.SqSetItemNoChek")), 3)
        self.assertEqual(list(a), ["b", "a", "a", 4, "c"])

    def test_fixed_length(self):
        a = array()
        with ts.CallLog() as log:
            for key in (0, -1, 2 ** 40, slice(2, 2), slice(None)):
                self.assertRaisesText(ValueError, "elements removing not supported", a.__delitem__, key)
        self.assertEqual([l for l in log.lines if l != "SiApiArray.SqLength"], [])
        for name in ("append", "extend", "insert", "pop", "remove", "clear"):
            self.assertFalse(hasattr(a, name), name)
        b = a
        a += [6]
        self.assertIs(type(a), list)
        self.assertEqual(a, [1, 2, 3, 4, 5, 6])
        self.assertIs(type(b), ArrayWrapper)
        c = b
        c *= 2
        self.assertEqual(c, [1, 2, 3, 4, 5] * 2)
        self.assertEqual(list(b), [1, 2, 3, 4, 5])

    def test_sort_and_reverse_in_dotnet(self):
        s = array(STRING_ARRAY)
        with ts.CallLog() as log:
            self.assertIsNone(s.sort(reverse=True))
        self.assertEqual(log.calls("SiApiArray.Sort"), ["SiApiArray.Sort 1"])
        self.assertEqual(list(s), ["c", "b", "a"])
        s.reverse()
        self.assertEqual(list(s), ["a", "b", "c"])
        self.assertRaisesText(ValueError, "custom sorting key is not supported", s.sort, key=len)
        self.assertEqual(array(EMPTY_ARRAY)[:], [])

    def test_typed_array_refuses_a_foreign_value(self):
        n = array(LONG_ARRAY)
        n[0] = 10
        self.assertEqual(list(n), [10, 1, 2])
        with self.assertRaises(RuntimeError):
            n[1] = "text"  # .NET: a long[] cannot hold a string
        self.assertEqual(list(n), [10, 1, 2])

    def test_casts_and_type(self):
        a = array()
        self.assertTrue(ArrayWrapper._is_assignable(a))
        self.assertFalse(ArrListWrapper._is_assignable(a))
        self.assertFalse(ArrayWrapper._is_assignable(5))
        r = ArrayWrapper._reinterpret_obj(a)
        self.assertIs(type(r), ArrayWrapper)
        self.assertEqual(list(r), [1, 2, 3, 4, 5])
        self.assertRaises(TypeError, ArrListWrapper._reinterpret_obj, 5)
        self.assertEqual(tuple(ArrayWrapper._cast_as(5))[:2], (0, None))
        code, value = tuple(ArrListWrapper._cast_as(a))[:2]
        self.assertEqual((code, value), (0, None))
        code, value = tuple(ArrayWrapper._cast_as(a))[:2]
        self.assertEqual((code, type(value), list(value)), (1, ArrayWrapper, [1, 2, 3, 4, 5]))


class ArrListWrapperTests(HandleAccounting, RaisesText, unittest.TestCase):
    def test_protocol_matches_a_python_list(self):
        al, oracle = arrlist(), [1, 2, 3, 4, 5, 6, 7]
        steps = [
            lambda l: l.append("x"), lambda l: l.insert(1, 2.5), lambda l: l.insert(-100, 0),
            lambda l: l.remove(3), lambda l: l.pop(), lambda l: l.pop(0), lambda l: l.pop(-2),
            lambda l: l.__setitem__(slice(1, 3), ["p", "q"]), lambda l: l.__delitem__(1),
            lambda l: l.__delitem__(slice(None, None, 2)), lambda l: l.extend((8, 9)),
            lambda l: l.reverse(),
        ]
        for step in steps:
            self.assertEqual(step(al), step(oracle))
            self.assertEqual(list(al), oracle)
        self.assertEqual((al[1:], al * 2, al + [0], al.count(9), al.copy()),
                         (oracle[1:], oracle * 2, oracle + [0], 1, oracle))
        al.clear()
        self.assertEqual((len(al), list(al)), (0, []))
        self.assertRaisesText(IndexError, "pop from empty list", al.pop)
        self.assertRaisesText(ValueError, "list.remove(x): x not in list", al.remove, 1)

    def test_slice_deletion_hands_over_lowest_index_when_contiguous(self):
        cases = ((slice(2, 5), "2 3 -1"), (slice(4, 1, -1), "2 3 -1"), (slice(1, 6, 2), "5 3 -2"),
                 (slice(None, None, -1), "0 7 -1"), (slice(3, 3), "3 0 -1"))
        for key, args in cases:
            al, oracle = arrlist(), [1, 2, 3, 4, 5, 6, 7]
            with ts.CallLog() as log:
                del al[key]
            del oracle[key]
            self.assertEqual(log.calls("SiApiArrayList.MpRemoveItems"), ["SiApiArrayList.MpRemoveItems " + args])
            self.assertEqual(list(al), oracle, key)

    def test_extend_reserves_capacity_first(self):
        h = _svprobe.make_handle("ArrayProbes", "MakeArray", EMPTY_ARRAYLIST)
        al = _svprobe.wrap_handle(h, ArrListWrapper)  # the wrapper owns h from here
        self.assertEqual(_capacity(h), 0)
        with ts.CallLog() as log:
            al.extend(["p", "q", "r"])
        self.assertEqual(log.lines[:2], ["SiApiArrayList.EnsureCapacity 3", "SiApiArrayList.Add"])
        self.assertEqual(log.calls("SiApiArrayList.Add"), ["SiApiArrayList.Add"] * 3)
        self.assertEqual(_capacity(h), 3)
        with ts.CallLog() as log:
            al.extend(iter(["s"]))
        self.assertEqual(log.calls("SiApiArrayList.EnsureCapacity"), [])
        self.assertEqual(list(al), ["p", "q", "r", "s"])
        self.assertRaisesText(ValueError, "argument must be iterable or sequence", al.extend, 5)

    def test_failing_ensure_capacity_appends_nothing(self):
        al = arrlist([1])
        previous = _fail_capacity(1)
        try:
            with ts.CallLog() as log:
                with self.assertRaises(RuntimeError) as caught:
                    al.extend([2, 3])
        finally:
            _fail_capacity(previous)
        self.assertIn("capacity probe failure", str(caught.exception))
        self.assertEqual(log.calls("SiApiArrayList.Add"), [])
        self.assertEqual(list(al), [1])

    def test_in_place_forms_keep_the_wrapper(self):
        al = arrlist([1, 2])
        same = al
        al += [3]
        self.assertIs(al, same)
        al *= 2
        self.assertIs(al, same)
        self.assertEqual(list(al), [1, 2, 3, 1, 2, 3])
        al += arrlist(["z"])
        self.assertEqual(list(al), [1, 2, 3, 1, 2, 3, "z"])
        self.assertRaisesText(OverflowError, "the value of 'count' (%d) is out of the INT32 range" % 2 ** 31,
                              al.__imul__, 2 ** 31)
        with ts.CallLog() as log:
            al *= 0
        self.assertEqual(log.calls("SiApiArrayList.SqInplaceRepeat"), ["SiApiArrayList.SqInplaceRepeat 0"])
        self.assertEqual(list(al), [])

    def test_pop_index_forms(self):
        al = arrlist()
        with ts.CallLog() as log:
            self.assertEqual(al.pop(None), 1)
            self.assertEqual(al.pop(), 7)
        self.assertEqual(log.calls("SiApiArrayList.Pop"), ["SiApiArrayList.Pop 1 0", "SiApiArrayList.Pop 0 0"])
        self.assertRaisesText(IndexError, "pop index out of range", al.pop, 10)


class ArgumentConverters(HandleAccounting, RaisesText, unittest.TestCase):
    """The "O&" converters of array and ArrayList parameters, called as exported."""

    def convert(self, name, value):
        fn = getattr(ts.MODULE, name)
        fn.argtypes = [ctypes.py_object, ctypes.POINTER(ts.VariantArg)]
        fn.restype = ctypes.c_int
        out = ts.VariantArg()
        self.assertEqual(fn(value, ctypes.byref(out)), 1)
        return out.kind, out.payload

    def test_kinds(self):
        al, a = arrlist([1]), array()
        seq = (1, 2)
        for name, own, foreign, what in (("wrpPye_conv_py_to_clr_arrlist", al, a, "ArrayList"),
                                         ("wrpPye_conv_py_to_clr_array", a, al, "Array")):
            self.assertEqual(self.convert(name, None), (0, None))
            kind, payload = self.convert(name, own)
            self.assertEqual(kind, 0)
            self.assertIsNotNone(payload)
            lst = [1]
            self.assertEqual(self.convert(name, lst), (2, id(lst)))
            self.assertEqual(self.convert(name, seq), (3, id(seq)))
            # A managed object of the other kind: .NET says it is not assignable.
            full_name = "orlask.sheetvellum._bindery._interop." + type(foreign).__name__
            self.assertRaisesText(TypeError, "can't build %s value from '%s'" % (what, full_name),
                                  self.convert, name, foreign)
            self.assertRaisesText(TypeError, "can't build %s value from 'int'" % what, self.convert, name, 5)
            # An instance that holds no handle is refused rather than passed as null.
            self.assertRaises(ValueError, self.convert, name, type(own).__new__(type(own)))


class RowsFromDotNet(HandleAccounting, unittest.TestCase):
    def test_rows_10_and_11_wrap_handles(self):
        al = _wrap_row(1, 3)
        self.assertIs(type(al), ArrListWrapper)
        al.append(3)
        self.assertEqual(list(al), [0, 1, 2, 3])
        a = _wrap_row(0, 2)
        self.assertIs(type(a), ArrayWrapper)
        self.assertEqual(a[:], [0, 1])
        self.assertIsNone(_wrap_row(1, -1))
        self.assertIsNone(_wrap_row(0, -1))


if __name__ == "__main__":
    unittest.main()
