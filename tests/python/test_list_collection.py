"""The collection wrapper on real .NET collections: a Queue<object> (an ICollection that
is no IList) and collections whose enumeration disagrees with their Count."""
import unittest

from support import HandleAccounting
import list_support as ts


class Collection(HandleAccounting, unittest.TestCase):
    def setUp(self):
        self.c = ts.make(ts.QUEUE_OF_VALUES, ts.IColWrapper)  # Queue { 1, 2, "a", 2 }

    def tearDown(self):
        del self.c

    def test_reading(self):
        c = self.c
        self.assertEqual((len(c), c.length), (4, 4))
        self.assertEqual(list(c), [1, 2, "a", 2])
        self.assertEqual([2 in c, "a" in c, 3 in c, "2" in c], [True, True, False, False])
        self.assertEqual([c.contains(1), c.contains(None)], [True, False])
        self.assertEqual([c.count(2), c.count("a"), c.count(7)], [2, 1, 0])
        for bad in (object(), {}, set()):
            with self.subTest(bad=type(bad).__name__):
                with self.assertRaises(TypeError):
                    bad in c
                with self.assertRaises(TypeError):
                    c.count(bad)
        with self.assertRaises(TypeError):
            c[0]

    def test_new_lists(self):
        c = self.c
        cases = [
            (c + [5], [1, 2, "a", 2, 5]),
            (c + (5,), [1, 2, "a", 2, 5]),
            (c + "xy", [1, 2, "a", 2, "x", "y"]),
            (c + iter([5]), [1, 2, "a", 2, 5]),
            (c + c, [1, 2, "a", 2] * 2),
            (c * 2, [1, 2, "a", 2] * 2),
            (2 * c, [1, 2, "a", 2] * 2),
            (c * 0, []),
            (c * -1, []),
            (c.copy(), [1, 2, "a", 2]),
        ]
        for got, expected in cases:
            self.assertIs(type(got), list)
            self.assertEqual(got, expected)
        with self.assertRaises(ValueError) as caught:
            c + 5
        self.assertEqual(str(caught.exception), "argument must be iterable or sequence")
        self.assertRaises(MemoryError, lambda: c * 2 ** 62)

    def test_in_place_forms_rebind(self):
        c = self.c
        alias = c
        c += [5]
        self.assertEqual(c, [1, 2, "a", 2, 5])
        c = alias
        c *= 2
        self.assertEqual(c, [1, 2, "a", 2] * 2)
        self.assertEqual(len(alias), 4)

    def test_enumeration_that_disagrees_with_count(self):
        for kind in (ts.SHORT_ENUMERATION, ts.LONG_ENUMERATION):
            c = ts.make(kind, ts.IColWrapper)
            for op in (lambda: c + [], lambda: c * 2, c.copy):
                with self.subTest(kind=kind, op=op):
                    with self.assertRaises(ValueError) as caught:
                        op()
                    self.assertEqual(str(caught.exception), "argument must be iterable or sequence")

    def test_list_is_a_collection_too(self):
        l = ts.make_list([3, "b"])
        c = ts._svprobe.wrap_handle(ts.make_handle(ts.LIST_OF_VALUES), ts.IColWrapper)
        self.assertEqual((len(c), c + l, 2 in c), (3, [1, 2, 3, 3, "b"], True))
        self.assertEqual(l + c, [3, "b", 1, 2, 3])


if __name__ == "__main__":
    unittest.main()
