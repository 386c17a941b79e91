"""The list wrapper where it deliberately differs from Python's list, what it hands the
managed side (checked in the stand-in's call log), and real .NET failures surfacing."""
import sys
import unittest

from support import HandleAccounting, RaisesText
import list_support as ts

INT32 = "the index (%d) is out of the INT32 range"


class Liar(object):
    """A sequence that claims the largest possible length."""
    reads = 0

    def __len__(self):
        return sys.maxsize

    def __getitem__(self, i):
        Liar.reads += 1
        return 0


class Differences(HandleAccounting, RaisesText, unittest.TestCase):
    def setUp(self):
        self.l = ts.make_list([1, 2, 3, 4, 5])

    def tearDown(self):
        del self.l

    def test_indexes(self):
        l = self.l

        def setitem(i):
            l[i] = 0

        def delitem(i):
            del l[i]
        cases = [
            (IndexError, "list index out of range", l.__getitem__, 5),
            (IndexError, "list index out of range", setitem, 5),
            (IndexError, "list index out of range", delitem, -6),
            (OverflowError, INT32 % 2 ** 31, l.__getitem__, 2 ** 31),
            (OverflowError, INT32 % (-2 ** 31 - 5), l.__getitem__, -2 ** 31 - 10),
            (IndexError, "list index out of range", l.__getitem__, -2 ** 31),
            (IndexError, "cannot fit 'int' into an index-sized integer", l.__getitem__, 2 ** 70),
            (TypeError, "list indices must be integers or slices, not str", l.__getitem__, "a"),
            (TypeError, "list indices must be integers or slices, not orlask.sheetvellum._bindery._interop."
                        "_IListWrapper", l.__getitem__, l),
            (OverflowError, INT32 % 2 ** 31, setitem, 2 ** 31),
            (OverflowError, INT32 % 2 ** 40, l.pop, 2 ** 40),
            (OverflowError, None, l.pop, 2 ** 70),
            (OverflowError, INT32 % 2 ** 31, l.insert, 2 ** 31, 0),
            (OverflowError, INT32 % 2 ** 31, l.index, 1, 0, 2 ** 31),
            (OverflowError, INT32 % (-2 ** 31 - 1), l.index, 1, -2 ** 31 - 1),
        ]
        for exc, text, fn, *args in cases:
            with self.subTest(fn=getattr(fn, "__name__", fn), args=args):
                self.assertRaisesText(exc, text, fn, *args)
        self.assertEqual(l[:], [1, 2, 3, 4, 5])

    def test_methods(self):
        l = self.l
        self.assertEqual(l.pop(None), 1)
        self.assertRaisesText(TypeError, "pop() takes at most 1 argument (2 given)", l.pop, 1, 2)
        self.assertRaisesText(TypeError, "argument should be integer or None, not 'str'", l.pop, "a")
        self.assertRaisesText(ValueError, "value is not in list", l.index, 9)
        self.assertRaisesText(ValueError, "list.remove(x): x not in list", l.remove, 9)
        self.assertRaisesText(ValueError, "custom sorting key is not supported", l.sort, key=len)
        self.assertRaisesText(ValueError, "custom sorting key is not supported", l.sort, abs)
        l.sort(None, True)  # positional, and reverse any truthy object
        self.assertEqual(l[:], [5, 4, 3, 2])
        l.sort(reverse=[])
        self.assertEqual(l[:], [2, 3, 4, 5])
        self.assertRaisesText(ValueError, "argument must be iterable or sequence", l.extend, 5)
        self.assertEqual(l.length, 4)
        self.assertIs(l.contains(3), True)
        self.assertIs(l.contains("3"), False)
        for bad in (object(), {}, set(), ts_list_subclass()):
            with self.subTest(bad=type(bad).__name__):
                for fn in (l.__contains__, l.count, l.index, l.remove, l.append, l.contains,
                           lambda x: l.__setitem__(0, x), lambda x: l.insert(0, x)):
                    self.assertRaisesText(TypeError, "unknown variant type", fn, bad)
        self.assertEqual(l[:], [2, 3, 4, 5])

    def test_slice_assignment_never_resizes(self):
        l = self.l
        size = "attempt to assign sequence of size %d to extended slice of size %d"
        self.assertRaisesText(ValueError, size % (1, 2), l.__setitem__, slice(1, 3), ["x"])
        self.assertRaisesText(ValueError, size % (0, 5), l.__setitem__, slice(None), [])
        self.assertRaisesText(ValueError, size % (1, 0), l.__setitem__, slice(5, None), [6])
        for source in (iter([1, 2]), (x for x in [1, 2]), {1, 2}, ts.make(ts.QUEUE_OF_VALUES, ts.IColWrapper)):
            with self.subTest(source=type(source).__name__):
                self.assertRaisesText(TypeError, "must assign iterable to extended slice",
                                      l.__setitem__, slice(0, 2), source)
        l[3:1:-1] = "ab"
        self.assertEqual(l[:], [1, 2, "b", "a", 5])

    def test_new_lists(self):
        l = self.l
        self.assertEqual(l + (6,), [1, 2, 3, 4, 5, 6])
        self.assertEqual(l + iter([6]), [1, 2, 3, 4, 5, 6])
        self.assertEqual(l + ts.make(ts.QUEUE_OF_VALUES, ts.IColWrapper), [1, 2, 3, 4, 5, 1, 2, "a", 2])
        self.assertEqual(l + l, [1, 2, 3, 4, 5] * 2)
        self.assertRaises(TypeError, lambda: [0] + l)
        self.assertRaisesText(ValueError, "argument must be iterable or sequence", lambda: l + 5)
        copy = l.copy()
        self.assertIs(type(copy), list)
        self.assertEqual(copy, [1, 2, 3, 4, 5])
        self.assertIsNot(l == copy, True)  # managed equality, not element-wise
        self.assertEqual(hash(l), hash(l))
        small = ts.make_list([1, 2, 3, 4])
        self.assertRaises(MemoryError, lambda: small * 2 ** 62)
        Liar.reads = 0
        self.assertRaises(MemoryError, lambda: small + Liar())
        self.assertEqual(Liar.reads, 0)

    def test_in_place(self):
        l = self.l
        alias = l
        l += [6]
        self.assertIs(l, alias)
        l *= 2
        self.assertIs(l, alias)
        self.assertEqual(l[:], [1, 2, 3, 4, 5, 6] * 2)
        with self.assertRaises(OverflowError) as caught:
            l *= 2 ** 31
        self.assertEqual(str(caught.exception), "the value of 'count' (2147483648) is out of the INT32 range")
        with self.assertRaises(ValueError):
            l += 5
        count = sys.getrefcount(l)
        for _ in range(100):
            l += []
        self.assertEqual(sys.getrefcount(l), count)

    def test_values_are_lent_not_kept(self):
        l = self.l
        x = "".join(["un", "ique"])
        count = sys.getrefcount(x)
        l.append(x)
        l[0:1] = [x]
        l[1:2] = (x,)
        l.extend([x, x])
        l.insert(0, x)
        l += [x]
        self.assertTrue(x in l)
        self.assertEqual((l.count(x), l.index(x)), (7, 0))
        l.remove(x)
        self.assertEqual(len(l + [x]), l.length + 1)
        self.assertEqual(sys.getrefcount(x), count)

    def test_instance_without_a_handle(self):
        empty = ts.IListWrapper.__new__(ts.IListWrapper)
        for op in (len, lambda w: w[0], lambda w: w[:], lambda w: w.append(1), lambda w: 1 in w,
                   lambda w: w.pop(), lambda w: w.sort(), lambda w: w + [1], lambda w: w * 2,
                   lambda w: w.__setitem__(0, 1), lambda w: w.__delitem__(slice(None)), iter):
            with self.subTest(op=op):
                self.assertRaises(ValueError, op, empty)
        self.assertRaisesText(TypeError, "type has no available constructor", ts.IListWrapper)


def ts_list_subclass():
    class Items(list):
        pass
    return Items([1])


class ManagedCalls(HandleAccounting, unittest.TestCase):
    """What the managed side is asked, from the stand-in's call log."""

    def removal(self, n, s):
        l = ts.make_list(range(n))
        with ts.CallLog() as log:
            del l[s]
        expected = list(range(n))
        del expected[s]
        self.assertEqual(l[:], expected)
        calls = log.calls("SiApiCntList.MpRemoveItems")
        self.assertEqual(len(calls), 1, log.lines)
        return tuple(int(x) for x in calls[0].split()[1:])

    def test_slice_deletion_hands_over_the_highest_index_first(self):
        cases = [
            (6, slice(1, 4), (3, 3, -1)),
            (6, slice(None, None, 2), (4, 3, -2)),
            (6, slice(5, 2), (4, 0, -1)),
            (6, slice(None, None, -1), (5, 6, -1)),
            (6, slice(0, 0), (0, 0, -1)),
            (6, slice(-2, None), (5, 2, -1)),
            (6, slice(None, None, 3), (3, 2, -3)),
            (6, slice(4, 1, -1), (4, 3, -1)),
            (1, slice(None, None, 2 ** 40), (0, 1, -1)),
            (1, slice(None, None, 2 ** 32 - 1), (0, 1, -1)),
            (1, slice(None, None, -2 ** 63), (0, 1, -1)),
            (3, slice(0, 1, 2 ** 32), (0, 1, -1)),
        ]
        for n, s, expected in cases:
            with self.subTest(n=n, s=s):
                self.assertEqual(self.removal(n, s), expected)

    def test_slice_assignment_tries_the_managed_source_first(self):
        l, source = ts.make_list(range(6)), ts.make_list("abcdef")
        with ts.CallLog() as log:
            l[:] = source
        self.assertEqual(l[:], list("abcdef"))
        self.assertEqual(log.calls("SiApiCntList.MpSetItems"), ["SiApiCntList.MpSetItems 0 6 1"])
        self.assertEqual(log.calls("SiApiCntList.SqSetItemNoCheck"), [])
        with ts.declining(), ts.CallLog() as log:
            l[::-2] = ts.make_list("xyz")
        self.assertEqual(l[:], list("azcyex"))
        self.assertEqual(log.calls("SiApiCntList.MpSetItems"), ["SiApiCntList.MpSetItems 5 3 -2"])
        self.assertEqual(log.calls("SiApiCntList.SqSetItemNoCheck"),
                         ["SiApiCntList.SqSetItemNoCheck 5", "SiApiCntList.SqSetItemNoCheck 3",
                          "SiApiCntList.SqSetItemNoCheck 1"])

    def test_self_assignment_reads_before_writing(self):
        with ts.declining():
            l = ts.make_list([1, 2, 3, 4])
            l[::-1] = l
            self.assertEqual(l[:], [4, 3, 2, 1])
            l.extend(l)
            self.assertEqual(l[:], [4, 3, 2, 1, 4, 3, 2, 1])

    def test_extend_tries_the_managed_source_first(self):
        l = ts.make_list([1])
        c = ts.make(ts.QUEUE_OF_VALUES, ts.IColWrapper)
        with ts.CallLog() as log:
            l.extend(c)
        self.assertEqual(log.calls("SiApiCntList.SqInplaceConcat"), ["SiApiCntList.SqInplaceConcat"])
        self.assertEqual(log.calls("SiApiCntList.Add"), [])
        with ts.declining(), ts.CallLog() as log:
            l.extend(c)
        self.assertEqual(log.calls("SiApiCntList.SqInplaceConcat"), ["SiApiCntList.SqInplaceConcat"])
        self.assertEqual(len(log.calls("SiApiCntList.Add")), 4)
        self.assertEqual(l[:], [1, 1, 2, "a", 2, 1, 2, "a", 2])

    def test_arguments_passed_unchanged(self):
        l = ts.make_list([1, 2, 3, 4, 5])
        with ts.CallLog() as log:
            self.assertEqual(l.pop(None), 1)
            self.assertEqual(l.pop(), 5)
            self.assertEqual(l.pop(-1), 4)
            l.insert(-1, 9)
            self.assertEqual(l.index(9, -2), 1)
            self.assertEqual(l.index(9, 0, 2), 1)
            l.sort(reverse=True)
            l.sort()
            with self.assertRaises(ValueError):
                l.sort(key=len)
            l *= -3
        self.assertEqual([line.split(".", 1)[1] for line in log.lines if "SqLength" not in line], [
            "Pop 1 0", "Pop 0 0", "Pop 1 -1", "Insert -1", "IndexBy 1 -2 0 0", "IndexBy 1 0 1 2",
            "Sort 1", "Sort 0", "SqInplaceRepeat -3"])
        self.assertEqual(l[:], [])

    def test_repetition_by_nothing_reads_nothing(self):
        l = ts.make_list([1, 2, 3])
        with ts.CallLog() as log:
            self.assertEqual(l * 0, [])
            self.assertEqual(l * -3, [])
            self.assertEqual(-1 * l, [])
        self.assertEqual(log.lines, [])
        with ts.CallLog() as log:
            self.assertEqual(l * 2, [1, 2, 3, 1, 2, 3])
        self.assertEqual(log.calls("SiApiCntList.SqGetItemNoCheck"),
                         ["SiApiCntList.SqGetItemNoCheck %d" % i for i in range(3)])


class ManagedFailures(HandleAccounting, unittest.TestCase):
    def assertProxy(self, kind, fn, *args):
        with self.assertRaises(RuntimeError) as caught:
            fn(*args)
        self.assertTrue(str(caught.exception).startswith("Proxy error(%s): " % kind), str(caught.exception))

    def test_read_only_collection(self):
        l = ts.make(ts.READ_ONLY)
        self.assertEqual(l[:], [1, 2, 3])
        for fn, args in [(l.append, (4,)), (l.__setitem__, (0, 4)), (l.__delitem__, (0,)),
                         (l.insert, (0, 4)), (l.clear, ()), (l.__delitem__, (slice(None),)),
                         (l.reverse, ())]:
            with self.subTest(fn=fn):
                self.assertProxy("System.NotSupportedException", fn, *args)
        self.assertEqual(l[:], [1, 2, 3])

    def test_fixed_size_array(self):
        a = ts.make(ts.FIXED_ARRAY)
        a[0] = "x"
        a[1:] = (7, 8)
        a.reverse()
        self.assertEqual(a[:], [8, 7, "x"])
        self.assertProxy("System.NotSupportedException", a.append, 1)
        self.assertProxy("System.NotSupportedException", a.pop)
        self.assertEqual(len(a), 3)

    def test_item_access_that_throws(self):
        l = ts.make(ts.THROWING_ITEMS)
        self.assertEqual(len(l), 3)
        for op in (lambda: l[0], lambda: l[:], lambda: l + [], lambda: l * 2, lambda: l.copy(),
                   lambda: l.pop()):
            with self.subTest(op=op):
                self.assertProxy("System.InvalidOperationException", op)
        self.assertEqual(len(l), 3)


if __name__ == "__main__":
    unittest.main()
