"""The collection-base wrappers `_ColBaseWrapper` and `_RoColBaseWrapper` over real
System.Collections.CollectionBase and ReadOnlyCollectionBase subclasses: the list and
collection behaviour they share with the list and collection wrappers, refusals coming
from .NET, their class-wrapper built-ins, their validity gates, and the argument converters for
interface and collection-base parameters."""
import ctypes
import json
import unittest

import os

from support import INTEROP_NS, HandleAccounting, VariantArg, binding_message, child_env, run_python

import orlask.sheetvellum as sv
import _svprobe

INTEROP = sv._bindery._interop
ColBase = INTEROP._ColBaseWrapper
RoColBase = INTEROP._RoColBaseWrapper
HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCED = "one or more refereced type is not initialized"

# Kinds of CollectionBaseProbes.Make.
COLBASE_EMPTY, COLBASE_OF_VALUES, ROCOLBASE_OF_VALUES, PLAIN_LIST, COLBASE_OF_INTS = 0, 1, 2, 3, 4


def make(kind, wrapper):
    return _svprobe.wrap_handle(_svprobe.make_handle("CollectionBaseProbes", "Make", kind), wrapper)


class ColBaseListTest(HandleAccounting, unittest.TestCase):
    """A CollectionBase behaves as a Python list through the list wrapper's functions."""

    def test_operations_match_a_python_list(self):
        steps = [
            lambda l: l.append(4),
            lambda l: l.insert(0, "a"),
            lambda l: l.extend([5, 6]),
            lambda l: l.remove(2),
            lambda l: l.pop(),
            lambda l: l.pop(0),
            lambda l: l.__setitem__(1, 9),
            lambda l: l.__setitem__(slice(0, 2), [7, 8]),
            lambda l: l.__delitem__(slice(None, None, 2)),
            lambda l: l.reverse(),
            lambda l: l.sort(),
            lambda l: l.__iadd__([1]),
        ]
        wrapped, expected = make(COLBASE_OF_VALUES, ColBase), [1, 2, 3]
        for i, step in enumerate(steps):
            got, want = step(wrapped), step(expected)
            if got is not wrapped:
                self.assertEqual(got, want, i)
            self.assertEqual(list(wrapped), expected, i)
        self.assertEqual((len(wrapped), wrapped.length), (len(expected), len(expected)))
        self.assertEqual((wrapped[-1], wrapped[1:3], wrapped.index(expected[1]), wrapped.count(1)),
                         (expected[-1], expected[1:3], expected.index(expected[1]), expected.count(1)))
        self.assertTrue(wrapped.contains(expected[0]) and expected[0] in wrapped)
        self.assertEqual(wrapped.copy(), expected)
        self.assertEqual(wrapped + [0], expected + [0])
        wrapped.clear()
        self.assertEqual(list(wrapped), [])
        with self.assertRaises(IndexError):
            wrapped.pop()

    def test_refusal_from_on_validate_leaves_the_collection_unchanged(self):
        ints = make(COLBASE_OF_INTS, ColBase)
        ints.append(1)
        for action in (lambda: ints.append("s"), lambda: ints.insert(0, 2.5),
                       lambda: ints.__setitem__(0, "x")):
            with self.assertRaises(RuntimeError) as caught:
                action()
            self.assertEqual(str(caught.exception), "Proxy error(System.ArgumentException): only integers")
            self.assertEqual(list(ints), [1])

    def test_mutation_through_another_wrapper_is_shared(self):
        wrapped = make(COLBASE_EMPTY, ColBase)
        as_list = INTEROP._IListWrapper._cast_to(wrapped).value
        as_list.append("x")
        self.assertEqual(list(wrapped), ["x"])


class RoColBaseTest(HandleAccounting, unittest.TestCase):
    """A ReadOnlyCollectionBase is a sized, searchable, iterable collection, nothing more."""

    def test_collection_behaviour(self):
        rc = make(ROCOLBASE_OF_VALUES, RoColBase)
        self.assertEqual((list(rc), len(rc), rc.length, rc.count(2), rc.copy()),
                         ([1, 2, "a", 2], 4, 4, 2, [1, 2, "a", 2]))
        self.assertTrue("a" in rc and rc.contains(1))
        self.assertFalse(3 in rc)
        self.assertEqual(rc + [0], [1, 2, "a", 2, 0])

    def test_no_list_operations(self):
        rc = make(ROCOLBASE_OF_VALUES, RoColBase)
        for name in ("append", "insert", "pop", "sort"):
            self.assertFalse(hasattr(rc, name), name)
        with self.assertRaises(TypeError) as caught:
            rc[0]
        # The interpreter's own message for a sized container without item access, as for a set.
        with self.assertRaises(TypeError) as for_set:
            set()[0]
        self.assertEqual(str(caught.exception),
                         str(for_set.exception).replace("'set'", "'%s.%s'" % (RoColBase.__module__, RoColBase.__name__)))
        with self.assertRaises(TypeError):
            rc[0:1]
        alias = rc
        alias *= 2
        self.assertEqual((type(alias), alias), (list, [1, 2, "a", 2] * 2))
        self.assertIs(type(rc), RoColBase)


class BuiltinsTest(HandleAccounting, unittest.TestCase):
    """Class-wrapper built-ins answered by .NET's own type checks."""

    def test_type_of(self):
        self.assertEqual(str(ColBase._type_of()), "<ClrType System.Collections.CollectionBase>")
        self.assertEqual(str(RoColBase._type_of()), "<ClrType System.Collections.ReadOnlyCollectionBase>")

    def test_casts(self):
        lst = make(COLBASE_OF_VALUES, INTEROP._IListWrapper)
        result = ColBase._cast_to(lst)
        self.assertEqual(result.code, 1)
        self.assertIs(type(result.value), ColBase)
        self.assertEqual(list(result.value), [1, 2, 3])
        self.assertIsNone(ColBase._cast_to(None).value)
        # Refused by .NET: a ReadOnlyCollectionBase is no CollectionBase, an ArrayList neither.
        rc = make(ROCOLBASE_OF_VALUES, RoColBase)
        plain = make(PLAIN_LIST, INTEROP._IListWrapper)
        for x in (rc, plain):
            self.assertEqual(ColBase._cast_to(x).code, 0)
            self.assertIsNone(ColBase._cast_as(x).value)
        self.assertEqual(RoColBase._cast_to(lst).code, 0)
        self.assertIs(type(RoColBase._cast_as(rc).value), RoColBase)

    def test_is_assignable_and_reinterpret(self):
        cb = make(COLBASE_OF_VALUES, INTEROP._IterableWrapper)
        rc = make(ROCOLBASE_OF_VALUES, INTEROP._IColWrapper)
        self.assertEqual([ColBase._is_assignable(x) for x in (cb, rc, [1], None, 3)],
                         [True, False, False, False, False])
        self.assertEqual([RoColBase._is_assignable(x) for x in (cb, rc)], [False, True])
        again = ColBase._reinterpret_obj(cb)
        self.assertIs(type(again), ColBase)
        self.assertEqual(list(again), [1, 2, 3])
        self.assertIsNone(ColBase._reinterpret_obj(rc))
        with self.assertRaises(TypeError) as caught:
            RoColBase._reinterpret_obj(3)
        self.assertEqual(str(caught.exception), "_reinterpret_obj() expects a .Net Object argument, got a int object")

    def test_markers(self):
        names = lambda s: sorted(t.__name__ for t in s)
        self.assertEqual(names(ColBase._additional_interfaces),
                         ["_IColWrapper", "_IListWrapper", "_IterableWrapper"])
        self.assertEqual(names(ColBase._implicit_interfaces), names(ColBase._additional_interfaces))
        self.assertEqual(names(RoColBase._additional_interfaces), ["_IColWrapper", "_IterableWrapper"])
        self.assertIsNone(ColBase._orlask_clr_host)
        self.assertFalse(hasattr(RoColBase, "__getitem__") or hasattr(RoColBase, "append"))


def converter(name):
    function = getattr(ctypes.PyDLL(sv.__file__), "wrpPye_conv_py_to_clr_" + name)
    function.argtypes = (ctypes.py_object, ctypes.POINTER(VariantArg))
    function.restype = ctypes.c_int
    return function


CONVERTERS = ("idisposable", "iter", "iterable", "icollection", "ilist", "colbase", "rocolbase")


class ArgumentConverterTest(HandleAccounting, unittest.TestCase):
    """Converters of Python values to IDisposable ... IList and collection-base arguments."""

    def convert(self, name, value):
        """(kind, payload) for an accepted value; the TypeError's text for a refused one."""
        record = VariantArg(-1, None)
        try:
            self.assertEqual(converter(name)(value, ctypes.byref(record)), 1)
        except TypeError as e:
            return str(e)
        if record.kind in (2, 3):
            self.assertEqual(record.payload, id(value))
            return record.kind, "self"
        return record.kind, record.payload

    def test_none_is_a_null_handle_everywhere(self):
        for name in CONVERTERS:
            self.assertEqual(self.convert(name, None), (0, None), name)

    def test_plain_python_values(self):
        gen = (i for i in ())
        cases = [
            ("ilist", [1], (2, "self")), ("ilist", (1,), (3, "self")),
            ("ilist", {1}, "can't build List value from 'set'"),
            ("icollection", {1}, (2, "self")), ("iterable", {1}, (2, "self")),
            ("icollection", gen, "can't build List value from 'generator'"),
            ("iter", gen, (2, "self")), ("iterable", gen, (2, "self")),
            ("iter", [1], "can't build IEnumerator value from 'list'"),
            ("idisposable", gen, "can't build IDisposable value from 'generator'"),
            ("iterable", 5, "can't build IEnumerable value from 'int'"),
            ("colbase", [1], (2, "self")), ("rocolbase", (1,), (3, "self")),
            ("colbase", {1}, "can't build CollectionBase value from 'set'"),
            ("rocolbase", 5, "can't build ReadOnlyCollectionBase value from 'int'"),
        ]
        for name, value, expected in cases:
            self.assertEqual(self.convert(name, value), expected, (name, value))

    def test_managed_values(self):
        lst = make(COLBASE_OF_VALUES, INTEROP._IListWrapper)
        as_list = self.convert("ilist", lst)
        self.assertEqual(as_list[0], 0)
        self.assertIsNotNone(as_list[1])
        # By declared interface (no managed question) or because .NET finds it assignable.
        for name in ("icollection", "iterable", "colbase"):
            self.assertEqual(self.convert(name, lst), as_list, name)
        cb = make(COLBASE_OF_VALUES, ColBase)
        self.assertEqual(self.convert("ilist", cb)[0], 0)
        self.assertEqual(self.convert("colbase", cb)[0], 0)
        queue = _svprobe.wrap_handle(_svprobe.make_handle("CollectionProbes", "MakeCollection", 7),
                                     INTEROP._IColWrapper)
        plain = make(PLAIN_LIST, INTEROP._IListWrapper)
        refused = [("ilist", queue, "List"), ("colbase", plain, "CollectionBase"),
                   ("rocolbase", cb, "ReadOnlyCollectionBase"), ("idisposable", queue, "IDisposable")]
        for name, value, what in refused:
            self.assertEqual(self.convert(name, value), "can't build %s value from '%s'"
                             % (what, type(value).__module__ + "." + type(value).__name__), name)
        # An instance that holds no handle is refused rather than passed as null.
        for name, cls in (("colbase", ColBase), ("rocolbase", RoColBase)):
            self.assertRaises(ValueError, self.convert, name, cls.__new__(cls))


_CHILD = r"""
import json, sys
sys.path.insert(0, %r)
from support import VariantArg, outcome_chain as outcome
import orlask.sheetvellum as sv
I = sv._bindery._interop

out = {}
for name in ("_ColBaseWrapper", "_RoColBaseWrapper", "_IListWrapper", "_IColWrapper"):
    t = getattr(I, name)
    out[name] = [outcome(t._type_of), outcome(t), outcome(lambda: t._is_assignable(None))]

# Converting a managed object that does not declare the parameter's type runs that type's gate.
import ctypes, _svprobe
module = ctypes.PyDLL(sv.__file__)
cb = _svprobe.wrap_handle(_svprobe.make_handle("CollectionBaseProbes", "Make", 1), I._IterableWrapper)
for name in ("colbase", "ilist"):
    function = getattr(module, "wrpPye_conv_py_to_clr_" + name)
    function.argtypes = (ctypes.py_object, ctypes.POINTER(VariantArg))
    out["conv_" + name] = outcome(lambda: function(cb, ctypes.byref(VariantArg())))
del cb
print(json.dumps(out))
"""


class GateTest(unittest.TestCase):
    """A failed table makes the collection-base types relying on it unusable, with the
    relied-on table's failure chained under the referenced-type error."""

    def run_child(self, refuse):
        status, out, err = run_python(_CHILD % HERE, child_env(SVSTUB_WRAP_REFUSE="Orlask.Bindery.Interop." + refuse))
        self.assertEqual(status, 0, err)
        return json.loads(out.strip().splitlines()[-1])

    def assertRefused(self, got, expected_chain):
        # _type_of and _is_assignable are gated; creation is gated too, and refused by the
        # initialiser even when the gate passes.
        self.assertEqual(got[0], expected_chain)
        self.assertEqual(got[2], expected_chain)
        self.assertEqual(got[1][0], expected_chain[0])

    def test_failed_list_table_disables_only_the_collection_base(self):
        out = self.run_child("SiApiCntList:Pop=-4")
        message = binding_message(INTEROP_NS + "SiApiCntList", "Pop", -4)
        self.assertRefused(out["_ColBaseWrapper"], [["TypeError", REFERENCED, True], ["TypeError", message, False]])
        self.assertRefused(out["_IListWrapper"], [["TypeError", message, False]])
        self.assertEqual(out["_RoColBaseWrapper"][0], "ok")
        self.assertEqual(out["_IColWrapper"][0], "ok")
        self.assertEqual(out["conv_colbase"], [["TypeError", REFERENCED, True], ["TypeError", message, False]])
        self.assertEqual(out["conv_ilist"], [["TypeError", message, False]])

    def test_failed_collection_table_disables_both(self):
        out = self.run_child("SiApiCntCollection:CountOf=-2")
        chained = [["TypeError", REFERENCED, True],
                   ["TypeError", binding_message(INTEROP_NS + "SiApiCntCollection", "CountOf", -2), False]]
        self.assertRefused(out["_ColBaseWrapper"], chained)
        self.assertRefused(out["_RoColBaseWrapper"], chained)

    def test_own_table_failure_is_not_chained(self):
        # Binding stops at the first entry point, so the other six stay unbound as well.
        out = self.run_child("SiApiReadOnlyCollectionBase:CreateInstanceFromPyList=-1")
        own = [["TypeError", binding_message(INTEROP_NS + "SiApiReadOnlyCollectionBase", "CreateInstanceFromPyList", -1), False]]
        self.assertRefused(out["_RoColBaseWrapper"], own)
        self.assertEqual(out["_ColBaseWrapper"][0], "ok")
        self.assertEqual((out["conv_colbase"], out["conv_ilist"]), ("ok", "ok"))


if __name__ == "__main__":
    unittest.main()
