"""The list protocol against Python's own list as oracle: seeded random sequences of
operations on a managed List<object> and ArrayList holding ints and strs, comparing w[:]
with the oracle after every step. Where the wrapper deliberately differs from list
(messages, slice assignment that never resizes, pop(None), + with any iterable), the
step asserts the wrapper's own behaviour instead."""
import contextlib
import random
import unittest

from support import HandleAccounting
import list_support as ts

INTS = list(range(-3, 6))
STRS = ["", "a", "b", "ab", "\u00e9", "z\u20ac"]


def slice_bounds(n):
    big = [2 ** 40, 10 ** 30]
    values = [None, 0, 1, 2, n, n + 5] + big
    return values + [-v for v in values if v]


class Oracle(object):
    """One random run: applies each operation to the wrapper and to a Python list."""

    def __init__(self, test, wrapper, rnd, values):
        self.test, self.w, self.rnd, self.values = test, wrapper, rnd, values
        self.ref = []
        self.trail = []

    def value(self):
        return self.rnd.choice(self.values)

    def values_of(self, m):
        return [self.value() for _ in range(m)]

    def check(self):
        self.test.assertEqual(self.w[:], self.ref, self.trail[-3:])
        self.test.assertEqual(len(self.w), len(self.ref))

    def same(self, op):
        """Runs op on both; both must give an equal result or the same exception type."""
        try:
            expected = op(self.ref)
        except Exception as e:
            with self.test.assertRaises(type(e), msg=self.trail[-1]):
                op(self.w)
            return
        got = op(self.w)
        if got is self.w:
            got = self.ref
        self.test.assertEqual(got, expected, self.trail[-1])

    def random_slice(self):
        bounds = slice_bounds(len(self.ref))
        steps = [s for s in bounds if s != 0]
        return slice(self.rnd.choice(bounds), self.rnd.choice(bounds), self.rnd.choice(steps))

    def source(self, items):
        """The same items as a list, a tuple or another managed list."""
        how = self.rnd.randrange(3)
        if how == 0:
            return list(items)
        if how == 1:
            return tuple(items)
        return ts.make_list(items)

    # ---- operations ------------------------------------------------------------------

    def op_read(self):
        n = len(self.ref)
        i = self.rnd.randint(-n - 3, n + 3)
        self.trail.append("[%d]" % i)
        self.same(lambda l: l[i])

    def op_read_slice(self):
        s = self.random_slice()
        self.trail.append("[%r]" % s)
        self.same(lambda l: l[s])

    def op_write(self):
        n = len(self.ref)
        i, v = self.rnd.randint(-n - 2, n + 2), self.value()
        self.trail.append("[%d] = %r" % (i, v))

        def write(l):
            l[i] = v
        self.same(write)

    def op_delete(self):
        n = len(self.ref)
        i = self.rnd.randint(-n - 2, n + 2)
        self.trail.append("del [%d]" % i)

        def delete(l):
            del l[i]
        self.same(delete)

    def op_assign_slice(self):
        s = self.random_slice()
        m = len(range(*s.indices(len(self.ref))))
        if self.rnd.random() < 0.2:
            size = m + self.rnd.choice([-1, 1]) if m > 0 else 1
            self.trail.append("[%r] = <%d items>" % (s, size))
            with self.test.assertRaises(ValueError) as caught:
                self.w[s] = self.values_of(size)
            self.test.assertEqual(str(caught.exception),
                                  "attempt to assign sequence of size %d to extended slice of size %d" % (size, m))
            return
        items = self.values_of(m)
        self.trail.append("[%r] = %r" % (s, items))
        self.w[s] = self.source(items)
        self.ref[s] = items

    def op_delete_slice(self):
        s = self.random_slice()
        self.trail.append("del [%r]" % s)
        del self.w[s]
        del self.ref[s]

    def op_append(self):
        v = self.value()
        self.trail.append("append(%r)" % v)
        self.same(lambda l: l.append(v))

    def op_extend(self):
        items = self.values_of(self.rnd.randrange(4))
        how = self.rnd.randrange(4)
        self.trail.append("extend(%r, %d)" % (items, how))
        if how == 0:
            self.w.extend(iter(items))
        elif how == 1:
            self.w.extend(x for x in items)
        else:
            self.w.extend(self.source(items))
        self.ref.extend(items)

    def op_insert(self):
        n = len(self.ref)
        i, v = self.rnd.randint(-n - 3, n + 3), self.value()
        self.trail.append("insert(%d, %r)" % (i, v))
        self.same(lambda l: l.insert(i, v))

    def op_pop(self):
        n = len(self.ref)
        how = self.rnd.randrange(3)
        if how == 0:
            self.trail.append("pop()")
            self.same(lambda l: l.pop())
        elif how == 1:
            i = self.rnd.randint(-n - 2, n + 2)
            self.trail.append("pop(%d)" % i)
            self.same(lambda l: l.pop(i))
        else:
            # pop(None) pops the first item.
            self.trail.append("pop(None)")
            self.same(lambda l: l.pop(None) if l is self.w else l.pop(0))

    def op_remove(self):
        v = self.value()
        self.trail.append("remove(%r)" % v)
        self.same(lambda l: l.remove(v))

    def op_search(self):
        n = len(self.ref)
        v = self.value()
        start, stop = self.rnd.randint(-n - 2, n + 2), self.rnd.randint(-n - 2, n + 2)
        self.trail.append("search %r %d %d" % (v, start, stop))
        self.same(lambda l: v in l)
        self.same(lambda l: l.count(v))
        self.same(lambda l: l.index(v))
        self.same(lambda l: l.index(v, start))
        self.same(lambda l: l.index(v, start, stop))

    def op_new_lists(self):
        items = self.values_of(self.rnd.randrange(3))
        k = self.rnd.randint(-2, 3)
        self.trail.append("new lists %r %d" % (items, k))
        for result, expected in [(self.w + items, self.ref + items),
                                 (self.w + tuple(items), self.ref + items),
                                 (self.w + iter(items), self.ref + items),
                                 (self.w * k, self.ref * k),
                                 (k * self.w, self.ref * k),
                                 (self.w.copy(), self.ref[:]),
                                 (list(reversed(self.w)), self.ref[::-1])]:
            self.test.assertIs(type(result), list)
            self.test.assertEqual(result, expected)

    def op_inplace(self):
        w = self.w
        if self.rnd.randrange(2):
            items = self.values_of(self.rnd.randrange(3))
            self.trail.append("+= %r" % items)
            w += self.source(items) if self.rnd.randrange(2) else iter(items)
            self.ref += items
        else:
            k = self.rnd.choice([-1, 0, 1, 1, 1, 2, 2, 2] if len(self.ref) < 10 else [0, 1, 1, 1])
            self.trail.append("*= %d" % k)
            w *= k
            self.ref *= k
        self.test.assertIs(w, self.w)

    def op_order(self):
        how = self.rnd.randrange(3)
        self.trail.append("order %d" % how)
        if how == 0:
            self.w.reverse()
            self.ref.reverse()
            return
        reverse = how == 2
        homogeneous = len(set(type(x) for x in self.ref)) <= 1
        if homogeneous:
            self.w.sort(reverse=reverse)
            self.ref.sort(reverse=reverse)
        else:
            # .NET cannot order an int against a str; the list is left as it was.
            with self.test.assertRaises(RuntimeError):
                self.w.sort(reverse=reverse)

    def op_self(self):
        # The wrapper as its own source: read fully before anything is written.
        how = self.rnd.randrange(4)
        self.trail.append("self %d" % how)
        if how == 0:
            self.w[::-1] = self.w
            self.ref[::-1] = self.ref
        elif how == 1:
            self.w[:] = self.w
        elif how == 2:
            self.w.extend(self.w)
            self.ref.extend(self.ref)
        else:
            w = self.w
            w += w
            self.ref += self.ref

    def op_clear(self):
        self.trail.append("clear")
        self.w.clear()
        self.ref.clear()

    def run(self, steps):
        ops = ([self.op_read, self.op_read_slice, self.op_write, self.op_delete, self.op_assign_slice,
                self.op_delete_slice, self.op_append, self.op_extend, self.op_insert, self.op_pop,
                self.op_remove, self.op_search, self.op_new_lists, self.op_inplace, self.op_order] * 3
               + [self.op_self, self.op_clear])
        initial = self.values_of(8)
        self.w.extend(initial)
        self.ref.extend(initial)
        self.check()
        for _ in range(steps):
            op = self.rnd.choice(ops)
            if len(self.ref) > 30 and op in (self.op_extend, self.op_inplace, self.op_append, self.op_insert, self.op_self):
                op = self.op_delete_slice
            op()
            self.check()


class FixedLengthOracle(Oracle):
    """A run on a fixed-length array: every operation that keeps the length."""

    def op_order(self):
        how = self.rnd.randrange(3)
        self.trail.append("order %d" % how)
        if how == 0 or None in self.ref:
            self.w.reverse()
            self.ref.reverse()
            return
        self.w.sort(reverse=how == 2)
        self.ref.sort(reverse=how == 2)

    def op_self(self):
        self.trail.append("self")
        self.w[::-1] = self.w
        self.ref[::-1] = self.ref

    def run(self, steps):
        ops = ([self.op_read, self.op_read_slice, self.op_write, self.op_assign_slice, self.op_search,
                self.op_new_lists, self.op_order] * 3 + [self.op_self])
        self.w[:] = self.ref = self.values_of(len(self.w))
        self.check()
        for _ in range(steps):
            self.rnd.choice(ops)()
            self.check()


# (case, wrapped collection kind, values the operations draw from, seed, managed fast
# paths declined).
CASES = [
    ("list of ints", ts.LIST_EMPTY, INTS, 1, False),
    ("list of ints", ts.LIST_EMPTY, INTS, 2, False),
    ("list of strs", ts.LIST_EMPTY, STRS, 3, False),
    ("list of ints and strs", ts.LIST_EMPTY, INTS + STRS, 4, False),
    ("array list of ints", ts.ARRAYLIST_EMPTY, INTS, 5, False),
    ("array list of ints and strs", ts.ARRAYLIST_EMPTY, INTS + STRS, 6, False),
    ("array list, managed fast paths declined", ts.ARRAYLIST_EMPTY, INTS + STRS, 7, True),
]


class ListAgainstPythonList(HandleAccounting, unittest.TestCase):
    def test_random_operations_match_a_python_list(self):
        for case, kind, values, seed, declined in CASES:
            with self.subTest(case, seed=seed):
                with ts.declining() if declined else contextlib.suppress():
                    Oracle(self, ts.make(kind), random.Random(seed), values).run(250)

    def test_string_array(self):
        values = STRS + [None, "\U0001f600"]
        for seed, n in [(8, 9), (9, 0)]:
            with self.subTest(seed=seed):
                FixedLengthOracle(self, ts.string_array(n), random.Random(seed), values).run(200)


if __name__ == "__main__":
    unittest.main()
