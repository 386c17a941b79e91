"""The validity gate and the type built-ins. Binding failures are injected through the
stand-in wrapper's refusal switch, one fresh interpreter per scenario (entry points are
bound once per process)."""
import json
import os
import shutil
import tempfile
import unittest

from support import ASSEMBLY, HandleAccounting, binding_message, child_env, run_python
from object_support import LIST, interop, wrap

HERE = os.path.dirname(os.path.abspath(__file__))
ENUMERABLE = "Orlask.Bindery.Interop.SiApiEnumerable"
ENUMERATOR = "Orlask.Bindery.Interop.SiApiEnumerator"
REFERENCED = "one or more refereced type is not initialized"


_CHILD = r"""
import json, sys
sys.path.insert(0, HERE)
import orlask.sheetvellum as sv
import _svprobe
import object_support as S
I = sv._bindery._interop

def chain(call):
    try:
        r = call()
    except BaseException as e:
        links = []
        while e is not None:
            links.append([type(e).__name__, str(e), e.__cause__ is not None and e.__cause__ is e.__context__])
            e = e.__cause__
        return links
    return repr(r)

out = {}
SCENARIO
out["handles"] = _svprobe.handle_counts()
print(json.dumps(out))
"""


def run_scenario(scenario, refuse):
    """Runs the scenario in a fresh interpreter: (its results, the (class, method) pairs the
    host asked the wrapper for, in order)."""
    folder = tempfile.mkdtemp()
    try:
        journal = os.path.join(folder, "wrap.journal")
        code = _CHILD.replace("HERE", repr(HERE)).replace("SCENARIO", scenario)
        status, out, err = run_python(code, child_env(SVSTUB_WRAP_REFUSE=refuse, SVSTUB_WRAP_JOURNAL=journal))
        if status != 0:
            raise AssertionError("child failed (%s): %s" % (status, err))
        requests = []
        with open(journal) as f:
            for line in f:
                parts = line.split()
                if parts and parts[0] == "create_delegate" and parts[1] == ASSEMBLY:
                    requests.append((parts[2], parts[3]))
        return json.loads(out.strip().splitlines()[-1]), requests
    finally:
        shutil.rmtree(folder)


class OwnTableFailureTest(unittest.TestCase):
    """SiApiEnumerable fails at "btp_TypeOf": _IterableWrapper is not valid by its own table;
    _IColWrapper and _IListWrapper by a table they rely on."""

    @classmethod
    def setUpClass(cls):
        scenario = r"""
out["type_of_1"] = chain(I._IterableWrapper._type_of)
out["type_of_2"] = chain(I._IterableWrapper._type_of)
out["gated"] = [chain(lambda: I._IterableWrapper._cast_to(None)), chain(lambda: I._IterableWrapper._cast_as(None)),
                chain(lambda: I._IterableWrapper._is_assignable(None)), chain(I._IterableWrapper),
                chain(lambda: I._IterableWrapper.__new__(I._IterableWrapper))]
out["reinterpret"] = chain(lambda: I._IterableWrapper._reinterpret_obj(1))
out["other_type"] = chain(lambda: I._IDisposableWrapper._type_of().name)
out["icol"] = chain(I._IColWrapper._type_of)
out["ilist"] = chain(lambda: I._IListWrapper._cast_to(None))
before = _svprobe.handle_counts()
out["wrap"] = chain(lambda: _svprobe.wrap_handle(S.make_handle(S.LIST), I._IterableWrapper))
S.register("Orlask.Bindery.Interop.ProbeItem", I._IterableWrapper)
out["write_row"] = chain(lambda: S.write_handle(S.make_handle(S.ITEM, "ObjectProbes", "MakeObject"), 7))
out["tpo_row"] = chain(lambda: S.try_write_handle(S.make_handle(S.ITEM, "ObjectProbes", "MakeObject"), 7))
out["handles_before"] = before
"""
        cls.out, cls.requests = run_scenario(scenario, ENUMERABLE + ":btp_TypeOf=-2146233069")
        cls.message = binding_message(ENUMERABLE, "btp_TypeOf", -2146233069)

    def test_own_table_message_every_time(self):
        expected = [["TypeError", self.message, False]]
        self.assertEqual(self.out["type_of_1"], expected)
        self.assertEqual(self.out["type_of_2"], expected)
        for result in self.out["gated"]:
            self.assertEqual(result, expected)

    def test_bound_once_up_to_the_failing_entry_point(self):
        requested = [m for c, m in self.requests if c == ENUMERABLE]
        self.assertEqual(requested, ["GetEnumerator", "CreateInstanceFromPyIterable", "btp_IsAssignable",
                                     "btp_TypeOf"])

    def test_relying_types_chain_the_referenced_error(self):
        expected = [["TypeError", REFERENCED, True], ["TypeError", self.message, False]]
        self.assertEqual(self.out["icol"], expected)
        self.assertEqual(self.out["ilist"], expected)

    def test_ungated_and_unrelated(self):
        self.assertEqual(self.out["reinterpret"], [[
            "TypeError", "cannot convert from  'int' to 'orlask.sheetvellum._bindery._interop._IterableWrapper'",
            False]])
        self.assertEqual(self.out["other_type"], repr("System.IDisposable"))

    def test_failed_creation_frees_the_handle(self):
        expected = [["TypeError", self.message, False]]
        self.assertEqual(self.out["wrap"], expected)
        self.assertEqual(self.out["write_row"], expected)
        self.assertEqual(self.out["tpo_row"], expected)
        self.assertEqual(self.out["handles"], self.out["handles_before"])
        self.assertEqual(self.out["handles"][1], 0)


class EnumeratorTableFailureTest(unittest.TestCase):
    def test_iteration_frees_the_enumerator_when_its_type_is_not_valid(self):
        scenario = r"""
w = S.wrap(S.LIST, I._IterableWrapper)
before = _svprobe.handle_counts()
out["iter"] = chain(lambda: iter(w))
out["after"] = _svprobe.handle_counts()
out["before"] = before
out["disposable"] = chain(lambda: I._IDisposableWrapper._cast_to(w).code)
del w
"""
        out, requests = run_scenario(scenario, ENUMERATOR + ":MoveNext=-7")
        self.assertEqual(out["iter"], [["TypeError", binding_message(ENUMERATOR, "MoveNext", -7), False]])
        self.assertEqual(out["after"], out["before"])
        self.assertEqual(out["handles"][1], 0)
        self.assertEqual(out["disposable"], "0")
        self.assertEqual([m for c, m in requests if c == ENUMERATOR], ["MoveNext"])


class BuiltinsTest(HandleAccounting, unittest.TestCase):
    """The interface variant of the built-ins on real .NET objects."""

    def test_casts(self):
        t = interop._IterableWrapper
        w = wrap(LIST)
        r = t._cast_to(w)
        self.assertEqual((r.code, type(r.value), r.is_null), (1, t, False))
        self.assertIs(r.value == w, True)  # the same managed List
        self.assertEqual(tuple(t._cast_to(None)), (1, None, False))  # asked with a null handle
        self.assertEqual(tuple(t._cast_as(None)), (1, None, False))
        self.assertEqual(tuple(t._cast_to([1, 2])), (0, None, True))
        self.assertEqual(tuple(interop._IDisposableWrapper._cast_to(w)), (0, None, True))
        self.assertEqual(tuple(w._cast_from(w)), (0, None, True))

    def test_is_assignable_type_of_and_reinterpret(self):
        w = wrap(LIST)
        self.assertIs(interop._IListWrapper._is_assignable(w), True)
        self.assertIs(interop._IDisposableWrapper._is_assignable(w), False)
        for x in (None, 1, object()):
            self.assertIs(interop._IterableWrapper._is_assignable(x), False)
        self.assertEqual(interop._IColWrapper._type_of().name, "System.Collections.ICollection")
        with self.assertRaises(TypeError) as cm:
            interop._IColWrapper._reinterpret_obj(w)
        self.assertEqual(str(cm.exception), "cannot convert from  'orlask.sheetvellum._bindery._interop."
                                            "_IDisposableWrapper' to 'orlask.sheetvellum._bindery._interop._IColWrapper'")


if __name__ == "__main__":
    unittest.main()
