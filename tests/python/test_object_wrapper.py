"""Wrapper objects around real .NET objects of the stand-in: hash, equality, repr, get_type,
refused construction, instances without a handle, and handle ownership."""
import gc
import unittest

import _svprobe
from support import HandleAccounting
from object_support import (BOXED_INT, DECIMAL, EQUALS_NULL, HASH_MINUS_ONE, HELLO, LIST,
                                 MEMORY_STREAM, NULL_TO_STRING, POINT, THROWER, call_new_ref,
                                 interop, live_handles, make_handle, wrap)

PROXY = "Proxy error(System.InvalidOperationException): "


class Spoof(object):
    """A plain Python class that claims to be a wrapper by its marker alone."""
    _orlask_clr_host = None


def objects(kind, n=2):
    return [wrap(kind) for _ in range(n)]


class HashAndEqualityTest(HandleAccounting, unittest.TestCase):
    def test_hash_is_the_managed_hash_code(self):
        a, b = objects(BOXED_INT)
        self.assertEqual(hash(a), 42)  # Int32.GetHashCode()
        self.assertEqual(hash(b), hash(a))
        self.assertEqual(hash(wrap(HASH_MINUS_ONE)), -2)

    def test_equality_goes_through_managed_equals(self):
        a, b = objects(BOXED_INT)
        d1, d2 = objects(DECIMAL)
        cases = [(a, b, True), (a, wrap(HELLO), False), (d1, d2, True), (a, d1, False),
                 (wrap(POINT), wrap(POINT), True)]
        for x, y, equal in cases:
            self.assertIs(x == y, equal)
            self.assertIs(x != y, not equal)

    def test_none_reaches_managed_equals_as_a_null_handle(self):
        probe = wrap(EQUALS_NULL, cls="ObjectProbes", method="MakeObject")
        self.assertIs(probe == None, True)  # noqa: E711 (the managed side answers)
        self.assertIs(probe != None, False)  # noqa: E711
        self.assertIs(wrap(HELLO) == None, False)  # noqa: E711

    def test_identity_answers_without_a_managed_call(self):
        thrower = wrap(THROWER)
        self.assertIs(thrower == thrower, True)
        self.assertIs(thrower != thrower, False)
        with self.assertRaises(RuntimeError) as cm:
            thrower == wrap(HELLO)
        self.assertEqual(str(cm.exception), PROXY + "Equals probe failure")
        with self.assertRaises(RuntimeError) as cm:
            hash(thrower)
        self.assertEqual(str(cm.exception), PROXY + "GetHashCode probe failure")

    def test_non_wrappers_and_ordering(self):
        w, other = objects(HELLO)
        for x in (1, "hello", object(), Spoof(), [w]):
            self.assertIs(w == x, False)
            self.assertIs(w != x, True)
        for op in ("<", "<=", ">", ">="):
            with self.assertRaises(TypeError):
                eval("w %s other" % op)


class ReprAndTypeTest(HandleAccounting, unittest.TestCase):
    def test_generated_repr_is_managed_to_string(self):
        cases = [(HELLO, "hello"), (DECIMAL, "12.50"), (POINT, "(3, 4)"), (BOXED_INT, "42")]
        for kind, text in cases:
            self.assertEqual(call_new_ref("wrapClrObject_str", wrap(kind)), text)
            self.assertEqual(call_new_ref("wrapClrStruct_str", wrap(kind)), text)

    def test_repr_fallback_and_failure(self):
        w = wrap(NULL_TO_STRING)
        self.assertEqual(call_new_ref("wrapClrObject_str", w),
                         "<orlask.sheetvellum._bindery._interop._IDisposableWrapper object at %#x>" % id(w))
        with self.assertRaises(RuntimeError) as cm:
            call_new_ref("wrapClrObject_str", wrap(THROWER))
        self.assertEqual(str(cm.exception), PROXY + "ToString probe failure")

    def test_built_in_wrappers_keep_the_default_repr(self):
        w = wrap(HELLO)
        self.assertEqual(repr(w), object.__repr__(w))

    def test_get_type_names_the_managed_type(self):
        cases = [(HELLO, "System.String"), (DECIMAL, "System.Decimal"),
                 (MEMORY_STREAM, "System.IO.MemoryStream"), (POINT, "Orlask.Bindery.Interop.ProbePoint"),
                 (LIST, "System.Collections.Generic.List`1[System.Object]")]
        for kind, name in cases:
            t = wrap(kind).get_type()
            self.assertEqual(type(t).__name__, "ClrType")
            self.assertEqual(t.name, name)

    def test_construction_is_refused(self):
        for t in (interop._IDisposableWrapper, interop._IterWrapper, interop._IterableWrapper):
            with self.assertRaises(TypeError) as cm:
                t()
            self.assertEqual(str(cm.exception), "type has no available constructor")


class HandleOwnershipTest(HandleAccounting, unittest.TestCase):
    def test_each_wrapper_frees_its_handle_once_when_it_dies(self):
        start = live_handles()
        ws = objects(LIST, 5)
        self.assertEqual(live_handles(), start + 5)
        del ws[0]
        self.assertEqual(live_handles(), start + 4)
        del ws
        gc.collect()
        self.assertEqual(_svprobe.handle_counts(), (start, 0))

    def test_an_exception_propagating_through_dealloc_is_kept(self):
        start = live_handles()

        def fail():
            w = wrap(HELLO)  # noqa: F841 (dies while the KeyError propagates)
            raise KeyError("kept")

        with self.assertRaises(KeyError) as cm:
            fail()
        self.assertEqual(cm.exception.args, ("kept",))
        del cm
        gc.collect()
        self.assertEqual(live_handles(), start)

    def test_failed_creation_frees_the_handle(self):
        start = live_handles()
        with self.assertRaises(TypeError) as cm:
            _svprobe.wrap_handle(make_handle(HELLO), int)
        self.assertEqual(str(cm.exception), "'int' is not a wrapper type")
        self.assertEqual(_svprobe.handle_counts(), (start, 0))
        with self.assertRaises(ValueError):
            _svprobe.wrap_handle(0, interop._IDisposableWrapper)


class UninitialisedInstanceTest(HandleAccounting, unittest.TestCase):
    """T.__new__(T) skips the initialiser: the instance has no managed object, and nothing
    of it reaches the managed side."""

    def setUp(self):
        self.empty = interop._IterableWrapper.__new__(interop._IterableWrapper)
        self.message = "orlask.sheetvellum._bindery._interop._IterableWrapper object holds no managed object"

    def test_instance_operations_raise(self):
        other = wrap(HELLO)
        operations = [hash, lambda e: e.get_type(), iter, lambda e: e == other, lambda e: other == e]
        for op in operations:
            with self.assertRaises(ValueError) as cm:
                op(self.empty)
            self.assertEqual(str(cm.exception), self.message)
        self.assertIs(self.empty == self.empty, True)
        self.assertRegex(repr(self.empty), r"^<orlask\.sheetvellum\._bindery\._interop\._IterableWrapper object at 0x")
        self.assertRegex(call_new_ref("wrapClrObject_str", self.empty), r" object at 0x[0-9a-f]+>$")

    def test_handle_readers_refuse_it(self):
        t = interop._IterableWrapper
        self.assertEqual(tuple(t._cast_to(self.empty)), (0, None, True))
        self.assertEqual(tuple(t._cast_as(self.empty)), (0, None, True))
        self.assertIs(t._is_assignable(self.empty), False)


class SpoofedMarkerTest(HandleAccounting, unittest.TestCase):
    def test_a_marker_alone_does_not_make_a_wrapper(self):
        t = interop._IterableWrapper
        self.assertEqual(tuple(t._cast_to(Spoof())), (0, None, True))
        self.assertEqual(tuple(t._cast_as(Spoof())), (0, None, True))
        self.assertIs(t._is_assignable(Spoof()), False)


if __name__ == "__main__":
    unittest.main()
