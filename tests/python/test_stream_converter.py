"""The stream argument converter and the conversion of stream results, checked by handing
the converted records to managed code."""
import io
import json
import os
import tempfile
import unittest

import stream_support as t
from support import HandleAccounting, run_python, tests_env


class ConverterTests(HandleAccounting, unittest.TestCase):

    def test_none_and_stream_wrappers_give_handles(self):
        record = t.stream_arg(None)
        self.assertEqual((record.kind, record.payload), (0, None))
        s = t.new_stream(t.LINES)
        record = t.stream_arg(s)
        self.assertEqual(record.kind, 0)
        self.assertTrue(record.payload)
        self.assertEqual(t.script(record, "length;read 2"), "5;2:6162")
        # A closed wrapper is passed as it is; one without a managed object is refused, as
        # every handle converter refuses it, and never reaches .NET as a null stream.
        s.close()
        self.assertEqual(t.stream_arg(s).kind, 0)
        bare = t.StreamWrapper.__new__(t.StreamWrapper)
        with self.assertRaisesRegex(ValueError, "_StreamWrapper object holds no managed object"):
            t.stream_arg(bare)
        with self.assertRaisesRegex(TypeError, "_StreamWrapper object holds no managed object"):
            t.sv.VellumWorkbook().save_to_xlsx(bare)  # the overloads' texts name it

    def test_other_managed_objects_must_be_streams(self):
        d = t.wrap(t.EMPTY, t.interop._IDisposableWrapper)
        record = t.stream_arg(d)
        self.assertEqual(record.kind, 0)
        self.assertEqual(t.script(record, "write 6869;position"), "ok;2")
        with self.assertRaises(TypeError) as caught:
            t.stream_arg(t.wrap(t.NOT_A_STREAM, t.interop._IDisposableWrapper))
        self.assertEqual(str(caught.exception),
                         "can't build Stream from 'orlask.sheetvellum._bindery._interop._IDisposableWrapper'")

    def test_python_file_objects(self):
        from orlask.basalt import BytesAsStream
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "data.bin")
            with open(path, "wb") as f:
                f.write(b"on disk")
            with open(path, "rb", buffering=0) as raw, open(path, "rb") as buffered:
                for obj in (io.BytesIO(b"on disk"), raw, buffered, BytesAsStream(b"on disk")):
                    record = t.stream_arg(obj)
                    self.assertEqual((record.kind, record.payload), (2, id(obj)), type(obj))
                    self.assertEqual(t.script(record, "readall"), b"on disk".hex())

    def test_refused_objects(self):
        for obj, name in ((io.StringIO(), "_io.StringIO"), (5, "int"), (b"bytes", "bytes"),
                          (t.StreamWrapper, "type")):
            with self.assertRaises(TypeError) as caught:
                t.stream_arg(obj)
            self.assertEqual(str(caught.exception), "can't build Stream from '%s'" % name)

    def test_stream_results(self):
        f = io.BytesIO(b"abc")
        self.assertIs(t.echo_stream(f), f)
        self.assertIsNone(t.echo_stream(None))
        s = t.new_stream(t.LINES)
        self.assertEqual(s.read(1), b"a")
        other = t.echo_stream(s)
        self.assertIs(type(other), t.StreamWrapper)
        self.assertIsNot(other, s)
        self.assertEqual(other.read(), b"b\ncd")  # the same managed stream
        self.assertEqual(s.tell(), 5)


BASALT_CHILD = r"""
import io, json
import orlask.sheetvellum
import stream_support as t
out = {}
for name, obj in (("bytesio", io.BytesIO()), ("stringio", io.StringIO()), ("none", None),
                  ("stringio_again", io.StringIO())):
    try:
        out[name] = t.stream_arg(obj).kind
    except Exception as e:
        out[name] = [type(e).__name__, str(e), type(e.__cause__).__name__]
print(json.dumps(out))
"""


class BasaltMissingTests(unittest.TestCase):
    """Without orlask.basalt, objects that reach its test fail with the import error."""

    def run_child(self, omit):
        status, out, err = run_python(BASALT_CHILD, tests_env(SVSTUB_BASALT_OMIT=omit))
        self.assertEqual(status, 0, err)
        return json.loads(out.strip().splitlines()[-1])

    def test_package_missing(self):
        out = self.run_child("PACKAGE")
        self.assertEqual(out["bytesio"], 2)
        self.assertEqual(out["none"], 0)
        self.assertEqual(out["stringio"][0], "ImportError")
        self.assertIn("orlask.basalt", out["stringio"][1])
        self.assertEqual(out["stringio"][2], "ModuleNotFoundError")
        # Every conversion that needs it tries the import again.
        self.assertEqual(out["stringio_again"], out["stringio"])

    def test_type_missing(self):
        out = self.run_child("BYTESASSTREAM")
        self.assertEqual(out["bytesio"], 2)
        self.assertEqual(out["stringio"][0], "ImportError")
        self.assertIn("BytesAsStream", out["stringio"][1])
        self.assertEqual(out["stringio"][2], "AttributeError")


KEPT_CHILD = r"""
import io, json, sys
import orlask.sheetvellum
import stream_support as t
def kind(obj):
    try:
        return t.stream_arg(obj).kind
    except Exception as e:
        return [type(e).__name__, str(e)]
class Raw(io.RawIOBase):
    pass
BytesIO, StringIO = io.BytesIO, io.StringIO
out = {"first": [kind(BytesIO()), kind(Raw()), kind(StringIO())]}
# Once found, the io classes and BytesAsStream are the ones held, whatever happens to the
# modules afterwards.
io.RawIOBase = io.BufferedIOBase = io.BytesIO = None
sys.modules["orlask.basalt"] = None
out["later"] = [kind(BytesIO()), kind(Raw()), kind(StringIO())]
print(json.dumps(out))
"""


class KeptTypesTests(unittest.TestCase):
    def test_types_are_looked_up_once(self):
        status, out, err = run_python(KEPT_CHILD, tests_env())
        self.assertEqual(status, 0, err)
        out = json.loads(out.strip().splitlines()[-1])
        refused = ["TypeError", "can't build Stream from '_io.StringIO'"]
        self.assertEqual(out["first"], [2, 2, refused])
        self.assertEqual(out["later"], [2, 2, refused])


GATE_CHILD = r"""
import io, json, sys
import orlask.sheetvellum
import _svprobe
import stream_support as t
out = {}
def attempt(name, fn):
    try:
        out[name] = repr(fn())
    except Exception as e:
        out[name] = [type(e).__name__, str(e), e.__cause__ is None]
start = _svprobe.handle_counts()
attempt("type_of", t.StreamWrapper._type_of)
attempt("type_of_again", t.StreamWrapper._type_of)
attempt("cast_to", lambda: t.StreamWrapper._cast_to(None))
attempt("new", lambda: t.new_stream(t.EMPTY))
d = t.wrap(t.EMPTY, t.interop._IDisposableWrapper)
attempt("managed_arg", lambda: t.stream_arg(d).kind)
f = io.BytesIO()
attempt("file_arg", lambda: t.stream_arg(f).kind)
attempt("none_arg", lambda: t.stream_arg(None).kind)
del d
out["handles"] = [start, list(_svprobe.handle_counts())]
print(json.dumps(out))
"""


class GateTests(unittest.TestCase):
    """A SiApiStream entry point that cannot be bound makes the type unusable."""

    def test_unbound_entry_point(self):
        with tempfile.TemporaryDirectory() as folder:
            journal = os.path.join(folder, "wrap.log")
            env = tests_env(SVSTUB_WRAP_REFUSE="Orlask.Bindery.Interop.SiApiStream:Seek=-2146233069",
                            SVSTUB_WRAP_JOURNAL=journal)
            status, out, err = run_python(GATE_CHILD, env)
            self.assertEqual(status, 0, err)
            out = json.loads(out.strip().splitlines()[-1])
            with open(journal) as f:
                requested = [line.split()[3] for line in f
                             if line.startswith("create_delegate ") and "SiApiStream" in line]
        message = ("While initializing the host for the 'Orlask.Bindery.Interop.SiApiStream "
                   "(Assembly=WrpInterop.Orlask.SheetVellum)' type, an error occurred - Method 'Seek' "
                   "not found (error=-2146233069)")
        for name in ("type_of", "type_of_again", "cast_to", "new", "managed_arg"):
            self.assertEqual(out[name], ["TypeError", message, True], name)
        self.assertEqual(out["file_arg"], "2")
        self.assertEqual(out["none_arg"], "0")
        self.assertEqual(out["handles"][0], out["handles"][1])
        self.assertEqual(requested, ["CanRead", "CanSeek", "CanWrite", "Length", "Position", "Close",
                                     "Flush", "Read", "Seek"])


if __name__ == "__main__":
    unittest.main()
