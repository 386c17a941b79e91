"""Disposable, enumerator and enumerable wrappers over real .NET objects: `with` disposes
once, iteration yields what .NET enumerates as Python values, managed faults surface as
Python exceptions, and the wrapper types refuse to work when their tables failed to bind."""
import ctypes
import json
import os
import shutil
import tempfile
import unittest

import orlask.sheetvellum as sv
import _svprobe

from support import INTEROP_NS, HandleAccounting, binding_message, child_env, managed_probe, run_python

HERE = os.path.dirname(os.path.abspath(__file__))
interop = sv._bindery._interop
PROBES = "EnumerableProbes"


def probe(method, restype, *argtypes):
    """A probe entry point of Orlask.Bindery.Interop.EnumerableProbes, called with the
    interpreter lock held (a reported managed error raises)."""
    return managed_probe(PROBES, method, restype, *argtypes)


dispose_calls = probe("DisposeCalls", ctypes.c_int, ctypes.c_void_p)
move_next_calls = probe("MoveNextCalls", ctypes.c_int, ctypes.c_void_p)
append_to_list = probe("AppendToList", ctypes.c_int, ctypes.c_void_p, ctypes.c_int)


def make(factory, kind, wrapper_type):
    """(raw handle, wrapper of wrapper_type owning it) of a new probe object."""
    handle = _svprobe.make_handle(PROBES, factory, kind)
    return handle, _svprobe.wrap_handle(handle, wrapper_type)


def disposable(kind=0):
    return make("MakeDisposable", kind, interop._IDisposableWrapper)


def enumerable(kind):
    return make("MakeEnumerable", kind, interop._IterableWrapper)


# Kinds of EnumerableProbes.MakeEnumerable.
VALUES, THROWS_AT_THIRD, LIST, NULL_ENUMERATOR, GET_ENUMERATOR_THROWS, UNREGISTERED_ITEM, \
    SILENT_GET_ENUMERATOR, SILENT_MOVE_NEXT, STRING, RANGE, ARRAY_LIST, COUNTING = range(12)


class DisposableTest(HandleAccounting, unittest.TestCase):
    def test_with_disposes_exactly_once(self):
        h, d = disposable()
        with d as entered:
            self.assertIs(entered, d)
            self.assertEqual(dispose_calls(h), 0)
        self.assertEqual(dispose_calls(h), 1)
        # The wrapper keeps its handle: the disposed object is still reachable.
        with d:
            pass
        self.assertEqual(dispose_calls(h), 2)
        hash(d)

    def test_body_exception_is_kept_and_disposes_once(self):
        h, d = disposable()
        with self.assertRaises(KeyError) as caught:
            with d:
                raise KeyError("body")
        self.assertEqual(caught.exception.args, ("body",))
        self.assertEqual(dispose_calls(h), 1)

    def test_dispose_failure_surfaces_as_proxy_error(self):
        h, d = disposable(kind=1)
        text = r"^Proxy error\(System\.InvalidOperationException\): dispose probe failure$"
        with self.assertRaisesRegex(RuntimeError, text):
            with d:
                pass
        with self.assertRaisesRegex(RuntimeError, text) as caught:
            with d:
                raise KeyError("body")
        self.assertIsInstance(caught.exception.__context__, KeyError)
        self.assertEqual(dispose_calls(h), 2)

    def test_exit_takes_any_positional_arguments_and_no_keywords(self):
        h, d = disposable()
        self.assertIsNone(d.__exit__())
        self.assertIsNone(d.__exit__(1, 2, 3, 4))
        self.assertIsNone(d.__exit__(None, None, None))
        with self.assertRaises(TypeError):
            d.__exit__(a=1)
        with self.assertRaises(TypeError):
            d.__enter__(1)
        self.assertEqual(dispose_calls(h), 3)

    def test_cast_to_gives_a_disposable_of_the_same_object(self):
        h, holder = make("MakeDisposable", 0, interop._IterableWrapper)
        result = interop._IDisposableWrapper._cast_to(holder)
        self.assertEqual(result.code, 1)
        self.assertIs(type(result.value), interop._IDisposableWrapper)
        self.assertTrue(result.value == holder)
        with result.value:
            pass
        self.assertEqual(dispose_calls(h), 1)


class IterationTest(HandleAccounting, unittest.TestCase):
    def test_items_come_back_as_their_python_values(self):
        cases = [
            (VALUES, [1, "two", None, True, 2.5, -2 ** 63, 2 ** 64 - 1, -7, "c"]),
            (STRING, ["h", "\u00e9", "l", "l", "o"]),  # System.String enumerates its chars
            (RANGE, [-2, -1, 0, 1, 2]),  # System.Linq.Enumerable.Range
            (ARRAY_LIST, ["a", 1, None]),  # System.Collections.ArrayList
        ]
        for kind, expected in cases:
            with self.subTest(kind=kind):
                _, w = enumerable(kind)
                got = list(w)
                self.assertEqual([(type(x), x) for x in got], [(type(x), x) for x in expected])

    def test_iterator_protocol(self):
        h, w = enumerable(COUNTING)
        it = iter(w)
        self.assertIs(type(it), interop._IterWrapper)
        self.assertIs(iter(it), it)
        self.assertEqual(list(it), [10, 20])
        self.assertEqual(move_next_calls(h), 3)
        # No position is kept in Python: every next() asks the enumerator again.
        for _ in range(2):
            with self.assertRaises(StopIteration):
                next(it)
        self.assertEqual(move_next_calls(h), 5)
        # Each iter() makes a new managed enumerator.
        self.assertEqual(next(iter(w)), 10)
        self.assertEqual([x for x in w], [10, 20])

    def test_enumerator_exception_surfaces_as_proxy_error(self):
        _, w = enumerable(THROWS_AT_THIRD)
        it = iter(w)
        self.assertEqual([next(it), next(it)], [1, 2])
        text = r"^Proxy error\(System\.FormatException\): bad item 3$"
        with self.assertRaisesRegex(RuntimeError, text):
            next(it)
        with self.assertRaisesRegex(RuntimeError, text):
            list(w)

    def test_list_changed_during_iteration(self):
        h, w = enumerable(LIST)
        it = iter(w)
        self.assertEqual(next(it), 1)
        self.assertEqual(append_to_list(h, 4), 4)
        with self.assertRaisesRegex(RuntimeError, r"^Proxy error\(System\.InvalidOperationException\): .+"):
            next(it)
        self.assertEqual(list(w), [1, 2, 3, 4])

    def test_get_enumerator_failures(self):
        cases = [
            (NULL_ENUMERATOR, TypeError, r"^iter\(\) returned non-iterator of type 'NoneType'$"),
            (GET_ENUMERATOR_THROWS, RuntimeError,
             r"^Proxy error\(System\.NotSupportedException\): GetEnumerator probe failure$"),
            # A failure status with nothing raised is still an error, not a SystemError.
            (SILENT_GET_ENUMERATOR, RuntimeError, "GetEnumerator"),
        ]
        for kind, error, text in cases:
            with self.subTest(kind=kind):
                _, w = enumerable(kind)
                with self.assertRaisesRegex(error, text):
                    iter(w)
                with self.assertRaisesRegex(error, text):
                    list(w)

    def test_silent_move_next_failure_does_not_end_the_iteration(self):
        _, w = enumerable(SILENT_MOVE_NEXT)
        it = iter(w)
        self.assertEqual(next(it), 1)
        with self.assertRaisesRegex(RuntimeError, "MoveNext"):
            next(it)
        with self.assertRaisesRegex(RuntimeError, "MoveNext"):
            list(w)

    def test_item_of_unregistered_type(self):
        # The item's handle goes through the write row, which frees it and raises; the
        # enumerator itself goes on.
        _, w = enumerable(UNREGISTERED_ITEM)
        it = iter(w)
        self.assertEqual(next(it), 1)
        with self.assertRaisesRegex(TypeError, "^unknown wrapper type$"):
            next(it)
        self.assertEqual(next(it), 3)

    def test_instances_without_a_handle_make_no_managed_call(self):
        for t in (interop._IDisposableWrapper, interop._IterWrapper, interop._IterableWrapper):
            with self.subTest(t.__name__):
                with self.assertRaisesRegex(TypeError, "^type has no available constructor$"):
                    t()
        empty_iter = interop._IterWrapper.__new__(interop._IterWrapper)
        self.assertIs(iter(empty_iter), empty_iter)
        with self.assertRaises(ValueError):
            next(empty_iter)
        with self.assertRaises(ValueError):
            interop._IDisposableWrapper.__new__(interop._IDisposableWrapper).__exit__()
        with self.assertRaises(ValueError):
            iter(interop._IterableWrapper.__new__(interop._IterableWrapper))


class BuiltinsTest(HandleAccounting, unittest.TestCase):
    def test_type_of_names_the_managed_interface(self):
        for t, name in ((interop._IDisposableWrapper, "System.IDisposable"),
                        (interop._IterWrapper, "System.Collections.IEnumerator"),
                        (interop._IterableWrapper, "System.Collections.IEnumerable")):
            with self.subTest(name):
                self.assertEqual(t._type_of().name, name)

    def test_casts_ask_the_interface_of_their_own_table(self):
        _, d = disposable()
        _, lst = enumerable(LIST)
        it = iter(lst)
        D, I, E = interop._IDisposableWrapper, interop._IterWrapper, interop._IterableWrapper
        self.assertEqual([E._is_assignable(lst), D._is_assignable(lst), I._is_assignable(it),
                          E._is_assignable(it), D._is_assignable(d), E._is_assignable(None)],
                         [True, False, True, False, True, False])
        # btp_CastTo refuses an object that does not implement the interface (status 0);
        # btp_CastAs answers it like C#'s "as" (status 1, null).
        self.assertEqual(D._cast_to(lst)[:2], (0, None))
        self.assertEqual(D._cast_as(lst)[:2], (1, None))
        cast = E._cast_as(lst)
        self.assertEqual((cast.code, type(cast.value)), (1, E))
        self.assertEqual(list(cast.value), [1, 2, 3])
        self.assertEqual(E._cast_to(None)[:3], (1, None, False))
        self.assertEqual(I._cast_to([1])[:3], (0, None, True))
        with self.assertRaisesRegex(TypeError, "^cannot convert from  'int' to "
                                    "'orlask.sheetvellum._bindery._interop._IterWrapper'$"):
            I._reinterpret_obj(1)


CHILD = r"""
import gc, json, sys
sys.path.insert(0, %r)
from support import outcome_chain as outcome
import orlask.sheetvellum as sv
import _svprobe
interop = sv._bindery._interop

def counted(f):
    gc.collect()
    before = _svprobe.handle_counts()
    result = outcome(f)
    gc.collect()
    return [result, _svprobe.handle_counts() == before]

def make(factory, kind, name):
    handle = _svprobe.make_handle("EnumerableProbes", factory, kind)
    return _svprobe.wrap_handle(handle, getattr(interop, name))

result = {}
for name, factory, kind in (("_IDisposableWrapper", "MakeDisposable", 0),
                            ("_IterWrapper", "MakeEnumerable", 2),
                            ("_IterableWrapper", "MakeEnumerable", 2)):
    result[name] = {"new": counted(lambda: make(factory, kind, name)),
                    "type_of": outcome(lambda: getattr(interop, name)._type_of())}
    result[name]["type_of_again"] = outcome(lambda: getattr(interop, name)._type_of())
for attempt in ("iter", "iter_again"):
    result[attempt] = counted(lambda: iter(make("MakeEnumerable", 2, "_IterableWrapper")))
print(json.dumps(result))
"""


class GateTest(unittest.TestCase):
    """A table that failed to bind makes its type refuse creation (freeing the handle) and
    its static built-ins, with the binding message; binding is attempted once."""

    def run_child(self, refuse):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        journal = os.path.join(folder, "journal")
        status, out, err = run_python(CHILD % HERE, child_env(
            SVSTUB_WRAP_REFUSE=";".join("Orlask.Bindery.Interop." + r for r in refuse),
            SVSTUB_WRAP_JOURNAL=journal))
        self.assertEqual(status, 0, err)
        requests = {}
        with open(journal) as f:
            for line in f:
                words = line.split()
                if words[0] == "create_delegate" and ".SiApi" in words[2]:
                    requests.setdefault(words[2].rsplit(".", 1)[1], []).append(words[3])
        return json.loads(out.strip().splitlines()[-1]), requests

    def test_refused_enumerator_and_disposable_tables(self):
        result, requests = self.run_child(["SiApiEnumerator:btp_TypeOf=-7",
                                           "SiApiDisposable:btp_CastAs=-3"])
        enumerator = [["TypeError", binding_message(INTEROP_NS + "SiApiEnumerator", "btp_TypeOf", -7), False]]
        disposable = [["TypeError", binding_message(INTEROP_NS + "SiApiDisposable", "btp_CastAs", -3), False]]
        ok = "ok"
        self.assertEqual(result["_IDisposableWrapper"],
                         {"new": [disposable, True], "type_of": disposable, "type_of_again": disposable})
        self.assertEqual(result["_IterWrapper"],
                         {"new": [enumerator, True], "type_of": enumerator, "type_of_again": enumerator})
        self.assertEqual(result["_IterableWrapper"],
                         {"new": [ok, True], "type_of": ok, "type_of_again": ok})
        # iter() of a valid enumerable fails at its enumerator's creation, which frees the
        # enumerator's handle.
        self.assertEqual(result["iter"], [enumerator, True])
        self.assertEqual(result["iter_again"], [enumerator, True])
        self.assertEqual(requests["SiApiEnumerator"], ["MoveNext", "btp_IsAssignable", "btp_TypeOf"])
        self.assertEqual(requests["SiApiDisposable"],
                         ["btp_IsAssignable", "btp_TypeOf", "btp_CastTo", "btp_CastAs"])
        self.assertEqual(requests["SiApiEnumerable"],
                         ["GetEnumerator", "CreateInstanceFromPyIterable", "btp_IsAssignable",
                          "btp_TypeOf", "btp_CastTo", "btp_CastAs"])

    def test_refused_enumerable_table(self):
        result, requests = self.run_child(["SiApiEnumerable:CreateInstanceFromPyIterable=-2146233069"])
        enumerable = [["TypeError", binding_message(
            INTEROP_NS + "SiApiEnumerable", "CreateInstanceFromPyIterable", -2146233069), False]]
        self.assertEqual(result["_IterableWrapper"]["new"], [enumerable, True])
        self.assertEqual(result["_IterableWrapper"]["type_of_again"], enumerable)
        self.assertEqual(result["_IDisposableWrapper"]["new"], ["ok", True])
        self.assertEqual(result["_IterWrapper"]["new"], ["ok", True])
        self.assertEqual(requests["SiApiEnumerable"], ["GetEnumerator", "CreateInstanceFromPyIterable"])


if __name__ == "__main__":
    unittest.main()
