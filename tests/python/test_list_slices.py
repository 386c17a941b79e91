"""Slice unpacking: the list wrapper's slices against Python's list over a table of slices
on every interpreter (3.6 uses the runtime's own unpacking), and on 3.6 the runtime's pair
called directly against the interpreter's PySlice_Unpack and PySlice_AdjustIndices."""
import ctypes
import sys
import unittest

from support import HandleAccounting
import list_support as ts


class Index(object):
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


BOUNDS = [None, 0, 1, -1, 5, -5, 100, -100, 10 ** 30, -10 ** 30, True, Index(2), Index(-2 ** 70)]
STEPS = [None, 1, -1, 2, -2, 3, -2 ** 63, 2 ** 63, 10 ** 30, -10 ** 30, Index(-1)]
BAD = [(slice(None, None, 0), ValueError, "slice step cannot be zero"),
       (slice("a", 2), TypeError, "slice indices must be integers or None or have an __index__ method"),
       (slice(1, 2.0), TypeError, "slice indices must be integers or None or have an __index__ method"),
       (slice(1, 2, "x"), TypeError, "slice indices must be integers or None or have an __index__ method")]


def all_slices():
    for start in BOUNDS:
        for stop in BOUNDS:
            for step in STEPS:
                yield slice(start, stop, step)


class SlicesLikeList(HandleAccounting, unittest.TestCase):
    def test_reading_every_slice(self):
        for n in (0, 1, 5):
            items = list(range(10, 10 + n))
            w = ts.make_list(items)
            for s in all_slices():
                self.assertEqual(w[s], items[s], (n, s))

    def test_deleting_and_assigning_every_slice(self):
        items = list(range(5))
        w = ts.make_list(items)
        for s in all_slices():
            m = len(items[s])
            w[s] = ["x"] * m
            expected = list(items)
            expected[s] = ["x"] * m
            self.assertEqual(w[:], expected, s)
            del w[s]
            del expected[s]
            self.assertEqual(w[:], expected, s)
            w.clear()
            w.extend(items)

    def test_errors(self):
        w = ts.make_list(range(5))
        for s, exc, text in BAD:
            for op in (lambda: w[s], lambda: w.__setitem__(s, []), lambda: w.__delitem__(s)):
                with self.subTest(s=s):
                    with self.assertRaises(exc) as caught:
                        op()
                    self.assertEqual(str(caught.exception), text)
                    with self.assertRaises(exc):
                        list(range(5))[s]


@unittest.skipUnless(sys.version_info < (3, 7), "the runtime's own slice unpacking is built for 3.6 only")
class OwnUnpackingOn36(unittest.TestCase):
    def setUp(self):
        args = [ctypes.py_object] + [ctypes.POINTER(ctypes.c_ssize_t)] * 3
        self.own = ts.MODULE.PyShlSlice_Unpack35
        self.own.argtypes, self.own.restype = args, ctypes.c_int
        self.own_adjust = ts.MODULE.PyShlSlice_AdjustIndices35
        self.interp = ctypes.pythonapi.PySlice_Unpack
        self.interp.argtypes, self.interp.restype = args, ctypes.c_int
        self.interp_adjust = ctypes.pythonapi.PySlice_AdjustIndices
        for fn in (self.own_adjust, self.interp_adjust):
            fn.argtypes = [ctypes.c_ssize_t, ctypes.POINTER(ctypes.c_ssize_t), ctypes.POINTER(ctypes.c_ssize_t),
                           ctypes.c_ssize_t]
            fn.restype = ctypes.c_ssize_t

    def unpack(self, unpack, adjust, s, n):
        values = [ctypes.c_ssize_t(-7) for _ in range(3)]
        try:
            unpack(s, *[ctypes.byref(v) for v in values])
        except Exception as e:
            return type(e), str(e)
        start, stop, step = values
        unpacked = (start.value, stop.value, step.value)
        count = adjust(n, ctypes.byref(start), ctypes.byref(stop), step.value)
        return unpacked, (start.value, stop.value, count)

    def test_same_as_the_interpreter(self):
        for s in list(all_slices()) + [b[0] for b in BAD]:
            for n in (0, 1, 5):
                self.assertEqual(self.unpack(self.own, self.own_adjust, s, n),
                                 self.unpack(self.interp, self.interp_adjust, s, n), (s, n))
        self.assertEqual(self.unpack(self.own, self.own_adjust, slice(None, None, -1), 5)[1], (4, -1, 5))


if __name__ == "__main__":
    unittest.main()
