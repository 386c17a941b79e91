"""How a generated method takes its arguments: every object passed by keyword is held for the
whole call, however the caller's dict (or the one the interpreter made for the call) is
emptied meanwhile; keywords match by name whatever str object spells them; and an argument
that several overloads convert alike is converted once per call."""
import json
import os
import unittest

import orlask.sheetvellum as sv
from support import HandleAccounting, run_python

W = sv.WeftLoadFormat

# A file object passed by keyword whose only other holder is a keyword dict; DROP empties
# that dict from inside the call. The object must stay alive while the managed side writes
# to it and flushes it, and be freed once, after that.
HELD_CHILD = r"""
import gc, io, json, sys
import orlask.sheetvellum as sv
events = []
d = {}

def drop(self):
    MODE_BODY

class Sink(io.RawIOBase):
    def writable(self):
        return True
    def write(self, b):
        if "write" in DROP_AT:
            drop(self)
        events.append("write")
        return memoryview(b).nbytes
    def flush(self):
        events.append("flush")
    def __del__(self):
        events.append("del")
    if "class" in DROP_AT:
        @property
        def __class__(self):
            drop(self)
            return Sink

d["stream"] = Sink()
result = sv.VellumWorkbook().save_to_excel_file(**d)
events.append("returned")
gc.collect()
print(json.dumps([repr(result), events]))
"""

MODES = {
    # The caller's dict, which interpreters before 3.9 hand to the method as it is.
    "caller": "d.clear()",
    # Every dict that holds the object, the call's own keyword dict included.
    "referrers": ("for r in gc.get_referrers(self):\n"
                  "        if isinstance(r, dict) and r.get('stream') is self:\n"
                  "            r.clear()"),
}


class ArgumentsHeldTest(unittest.TestCase):
    def run_case(self, mode, drop_at):
        code = HELD_CHILD.replace("MODE_BODY", MODES[mode]).replace("DROP_AT", repr(drop_at))
        status, out, err = run_python(code)
        self.assertEqual(status, 0, err)
        result, events = json.loads(out.strip().splitlines()[-1])
        self.assertEqual(result, "None")
        self.assertIn("write", events)
        # Freed once, after the managed side's last use (as the call lets go of it, or by
        # the collection after it).
        self.assertEqual(events.count("del"), 1, events)
        self.assertLessEqual(set(events[events.index("del"):]), {"del", "returned"}, events)
        self.assertNotIn("Exception ignored", err)

    def test_dropped_by_its_own_write(self):
        self.run_case("caller", ["write"])

    def test_dropped_by_the_class_property_the_converter_reads(self):
        self.run_case("caller", ["class"])
        self.run_case("referrers", ["class"])

    def test_dropped_through_gc_referrers(self):
        self.run_case("referrers", ["write"])


class Key(str):
    """A keyword spelt by a str subclass: comparing it could run code, so the interpreter's
    parser reads the arguments."""


class KeywordMatchingTest(HandleAccounting, unittest.TestCase):
    def test_any_str_spelling_the_name_matches(self):
        wb = sv.VellumWorkbook()
        plain = wb.error_json("x")
        spelt = "".join(["m", "s", "g"])  # not the interned name
        self.assertIsNot(spelt, "msg")
        for kwargs in ({"msg": "x"}, {spelt: "x"}, {Key("msg"): "x"}):
            with self.subTest(kwargs=kwargs):
                self.assertEqual(wb.error_json(**kwargs), plain)

    def test_errors_are_the_same_however_keys_are_spelt(self):
        wb = sv.VellumWorkbook()
        for make in (str, Key):
            for kwargs in ({"mgs": "x"}, {"msg": 1}, {"msg": "x", "other": 2}):
                keyed = dict((make(k), v) for k, v in kwargs.items())
                with self.subTest(make=make, kwargs=kwargs):
                    with self.assertRaises(TypeError) as plain:
                        wb.error_json(**kwargs)
                    with self.assertRaises(TypeError) as spelt:
                        wb.error_json(**keyed)
                    self.assertEqual(str(spelt.exception), str(plain.exception))
                    with self.assertRaises(TypeError) as chain:
                        wb.import_excel_file(**dict(keyed, format=W.CSV))
                    with self.assertRaises(TypeError) as chain_plain:
                        wb.import_excel_file(**dict(kwargs, format=W.CSV))
                    self.assertEqual(chain.exception.args, chain_plain.exception.args)


class Counted(object):
    """Not a stream; counts how often the stream converter's isinstance checks read its
    __class__."""
    reads = 0

    @property
    def __class__(self):
        Counted.reads += 1
        return Counted


class SharedConversionTest(HandleAccounting, unittest.TestCase):
    def reads_of(self, call):
        Counted.reads = 0
        with self.assertRaises(TypeError):
            call(Counted())
        return Counted.reads

    def test_one_conversion_serves_every_overload(self):
        wb = sv.VellumWorkbook()
        once = self.reads_of(lambda s: wb.json_to_stream(s, "f"))  # one overload
        self.assertGreater(once, 0)
        # Overloads 6 and 7 both take it first as a stream: still one conversion.
        self.assertEqual(self.reads_of(lambda s: wb.import_excel_file(s, W.CSV)), once)
        self.assertEqual(self.reads_of(lambda s: wb.import_excel_file(filestream=s, format=W.CSV)),
                         once)


if __name__ == "__main__":
    unittest.main()
