"""The wrapper-type registry and the typing of objects that managed code hands over: write
row 1 and the type-object row (driven from the managed side), the id caches, and the
enumerator typing of the iteration slot."""
import ctypes
import io
import sys
import unittest

from support import HandleAccounting, PyCollectionArg, PyObjectOutArg
from object_support import (EQUALS_NULL, HASH_MINUS_ONE, HELLO, ITEM, LIST, NULL_TO_STRING, OTHER_ITEM,
                                 SENTINEL, find_id, find_weak, handle_of, handle_type_id, interop,
                                 live_handles, make_handle, module_function, register, take_new_ref,
                                 try_write_handle, wrap, write_handle)

ITEM_NAME = "Orlask.Bindery.Interop.ProbeItem"
EQUALS_NULL_NAME = "Orlask.Bindery.Interop.ProbeEqualsNull"
# Managed type ids of the hand-overs below: chosen here so that each case starts with
# empty caches (real ids are addresses, far from these).
IDS = iter(range(0x5100, 0x5200))


def item(kind=ITEM):
    return make_handle(kind, "ObjectProbes", "MakeObject")


_absobj = module_function("_Z31fn_conv_clr_absobj_to_py_absobjRK15PyCollectionArgP11_typeobject",
                          ctypes.c_void_p, ctypes.POINTER(PyCollectionArg), ctypes.py_object)
_ifcimpl = module_function("_Z33fn_conv_clr_ifcimpl_to_py_ifcimplRK14PyObjectOutArgP11_typeobject",
                           ctypes.c_void_p, ctypes.POINTER(PyObjectOutArg), ctypes.py_object)


def absobj(kind, payload, type_id, declared):
    return take_new_ref(_absobj(ctypes.byref(PyCollectionArg(kind, payload, type_id)), declared))


def ifcimpl(handle, type_id, declared):
    return take_new_ref(_ifcimpl(ctypes.byref(PyObjectOutArg(handle, type_id)), declared))


def handle_and_id(kind):
    h = make_handle(kind)
    return h, handle_type_id(h)


class WriteRowTest(HandleAccounting, unittest.TestCase):
    def test_unregistered_type_frees_the_handle(self):
        start = live_handles()
        with self.assertRaises(TypeError) as cm:
            write_handle(item(OTHER_ITEM), next(IDS))
        self.assertEqual(str(cm.exception), "unknown wrapper type")
        self.assertEqual(live_handles(), start)
        rc, out = try_write_handle(item(OTHER_ITEM), next(IDS))
        self.assertEqual((rc, out), (0, SENTINEL))  # no exception, out slot untouched
        self.assertEqual(live_handles(), start)

    def test_null_handle_gives_none_without_a_look_up(self):
        type_id = next(IDS)
        self.assertIsNone(write_handle(0, type_id))
        self.assertEqual(try_write_handle(0, type_id), (1, None))
        self.assertEqual(find_id(type_id), (False, None))

    def test_registered_type_and_the_id_cache(self):
        register(ITEM_NAME, interop._IterableWrapper)
        first_id, second_id = next(IDS), next(IDS)
        w = write_handle(item(), first_id)
        self.assertIs(type(w), interop._IterableWrapper)
        self.assertEqual(w.get_type().name, ITEM_NAME)
        self.assertEqual(find_id(first_id), (True, interop._IterableWrapper))
        # A cached id is not looked up by name again: re-registering the name changes only
        # the objects of ids not seen yet.
        register(ITEM_NAME, interop._IDisposableWrapper)
        self.assertIs(type(write_handle(item(), first_id)), interop._IterableWrapper)
        self.assertIs(type(write_handle(item(), second_id)), interop._IDisposableWrapper)
        rc, out = try_write_handle(item(), first_id)
        self.assertEqual(rc, 1)
        self.assertIs(type(out), interop._IterableWrapper)

    def test_misses_are_not_remembered(self):
        type_id = next(IDS)
        with self.assertRaises(TypeError):
            write_handle(item(EQUALS_NULL), type_id)
        self.assertEqual(find_id(type_id), (False, None))
        register(EQUALS_NULL_NAME, interop._IColWrapper)
        self.assertIs(type(write_handle(item(EQUALS_NULL), type_id)), interop._IColWrapper)


class RecordConversionTest(HandleAccounting, unittest.TestCase):
    def test_abstract_class_results(self):
        declared = interop._IterableWrapper
        f = io.BytesIO()
        before = sys.getrefcount(f)
        for _ in range(3):
            self.assertIs(absobj(2, id(f), 0, declared), f)  # a Python object handed back
        self.assertEqual(sys.getrefcount(f), before)
        self.assertIsNone(absobj(0, None, 0, declared))
        h, type_id = handle_and_id(HELLO)
        w = absobj(0, h, type_id, declared)
        self.assertIs(type(w), declared)
        self.assertEqual(find_weak(type_id), (True, None))
        register("Orlask.Bindery.Interop.ProbeHashMinusOne", interop._IColWrapper)
        h, type_id = handle_and_id(HASH_MINUS_ONE)
        self.assertIs(type(absobj(0, h, type_id, declared)), interop._IColWrapper)

    def test_interface_results_take_the_registered_type_only_when_it_stands_for_them(self):
        register("Orlask.Bindery.Interop.ProbeNullToString", interop._IListWrapper)
        h, type_id = handle_and_id(NULL_TO_STRING)
        self.assertIs(type(ifcimpl(h, type_id, interop._IColWrapper)), interop._IListWrapper)
        h, type_id = handle_and_id(NULL_TO_STRING)
        self.assertIs(type(ifcimpl(h, type_id, interop._IDisposableWrapper)), interop._IDisposableWrapper)
        self.assertIsNone(ifcimpl(None, type_id, interop._IColWrapper))


class IterationTypingTest(HandleAccounting, unittest.TestCase):
    def test_enumerators_are_iter_wrappers_and_weak_misses_are_remembered(self):
        w = wrap(LIST, interop._IterableWrapper)
        it = iter(w)
        self.assertIs(type(it), interop._IterWrapper)
        self.assertEqual(list(it), [1, 2, 3])
        enumerator_id = handle_type_id(handle_of(it))
        self.assertEqual(find_weak(enumerator_id), (True, None))
        self.assertEqual(find_id(enumerator_id), (False, None))
        self.assertIs(type(iter(w)), interop._IterWrapper)

    def test_enumerator_failures(self):
        def enumerable(kind):
            return wrap(kind, interop._IterableWrapper, "EnumerableProbes", "MakeEnumerable")

        with self.assertRaises(TypeError) as cm:
            iter(enumerable(3))  # GetEnumerator gives null: the slot gives None
        self.assertEqual(str(cm.exception), "iter() returned non-iterator of type 'NoneType'")
        with self.assertRaises(RuntimeError) as cm:
            iter(enumerable(4))
        self.assertTrue(str(cm.exception).startswith("Proxy error(System.NotSupportedException): "))
        with self.assertRaises(RuntimeError) as cm:
            iter(enumerable(6))  # a failed status with nothing raised
        self.assertEqual(str(cm.exception), "managed call 'GetEnumerator' failed without reporting an error")


if __name__ == "__main__":
    unittest.main()
