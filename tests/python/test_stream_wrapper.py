"""`_StreamWrapper` over real managed streams: behaviour against io.BytesIO, the calls it
makes on the managed stream, its checks and texts, and its built-ins."""
import io
import random
import unittest

import stream_support as t
from support import HandleAccounting, RaisesText

CLOSED = "I/O operation on closed stream"
NOT_SEEKABLE = "the operation supported only for seekable inner streams. the inner stream is not seekable"
CANSEEK_THREW = ("the operation supported only for seekable inner streams. an exception was thrown "
                 "during 'CanSeek' check")


def managed_copy(content):
    """A `_StreamWrapper` over a managed MemoryStream holding `content`, at position 0."""
    s = t.new_stream(t.EMPTY)
    s.write(content)
    s.seek(0)
    return s


class DifferentialTests(HandleAccounting, unittest.TestCase):
    """Seeded random mixes of reading and positioning give what io.BytesIO gives."""

    def random_content(self, rng):
        n = rng.choice([0, 1, 7, 300, 1023, 1024, 1025, 3000, 9000])
        return bytes(rng.choice(b"ab\n\x00\xff") if rng.random() < 0.9 else 10 for _ in range(n))

    def operation(self, rng, size):
        kind = rng.randrange(12)
        n = rng.choice([0, 1, 2, 5, 100, 1024, 5000])
        if kind == 0:
            return "read()", lambda f: f.read()
        if kind == 1:
            return "read(%d)" % n, lambda f: f.read(n)
        if kind == 2:
            return "readline()", lambda f: f.readline()
        if kind == 3:
            return "readline(%d)" % n, lambda f: f.readline(n)
        if kind == 4:
            return "readlines()", lambda f: f.readlines()
        if kind == 5:
            return "readlines(%d)" % n, lambda f: f.readlines(n)
        if kind == 6:
            def readinto(f):
                b = bytearray(b"\x01" * n)
                return f.readinto(b), bytes(b)
            return "readinto(%d)" % n, readinto
        if kind == 7:
            target = rng.randrange(size + 3)
            return "seek(%d)" % target, lambda f: f.seek(target)
        if kind == 8:
            target = rng.randrange(size + 3)
            return "seek(to %d, 1)" % target, lambda f: f.seek(target - f.tell(), 1)
        if kind == 9:
            offset = -rng.randrange(size + 1)
            return "seek(%d, 2)" % offset, lambda f: f.seek(offset, 2)
        if kind == 10:
            return "tell()", lambda f: f.tell()

        def iterate(f):
            lines = []
            for line in f:
                lines.append(line)
                if len(lines) == 3:
                    break
            return lines
        return "next() x3", iterate

    def test_random_mixes_match_bytesio(self):
        for seed in range(40):
            rng = random.Random(seed)
            content = self.random_content(rng)
            mine, ref = managed_copy(content), io.BytesIO(content)
            steps = []
            for _ in range(30):
                name, op = self.operation(rng, len(content))
                steps.append(name)
                self.assertEqual(op(mine), op(ref), "seed %d: %s" % (seed, " ".join(steps)))
                self.assertEqual(mine.tell(), ref.tell(), "seed %d: %s" % (seed, " ".join(steps)))

    def test_writes_match_bytesio(self):
        rng = random.Random(7)
        mine, ref = t.new_stream(t.EMPTY), io.BytesIO()
        for _ in range(60):
            choice = rng.randrange(4)
            if choice == 0:
                data = bytes(rng.randrange(256) for _ in range(rng.randrange(40)))
                self.assertEqual(mine.write(data), ref.write(data))
            elif choice == 1:
                lines = [b"x" * rng.randrange(4) + b"\n" for _ in range(rng.randrange(4))]
                self.assertEqual(mine.writelines(lines), ref.writelines(lines))
            elif choice == 2:
                target = rng.randrange(len(ref.getvalue()) + 5)
                self.assertEqual(mine.seek(target), ref.seek(target))
            else:
                n = rng.randrange(10)
                self.assertEqual(mine.read(n), ref.read(n))
            self.assertEqual(mine.tell(), ref.tell())
        mine.seek(0)
        self.assertEqual(mine.read(), ref.getvalue())


class ManagedCallTests(HandleAccounting, unittest.TestCase):
    """The SiApiStream calls each operation makes, as recorded by the managed stream."""

    def setUp(self):
        t.take_log()

    def test_read_all_grows_its_buffer(self):
        s = t.new_stream(t.BIG)
        data = s.read()
        self.assertEqual(data, bytes(i % 251 for i in range(10000)))
        self.assertEqual(t.take_log(), ["Read 1024", "Read 4096", "Read 4096", "Read 18432", "Read 17648"])
        self.assertEqual(s.read(), b"")
        self.assertEqual(s.readall(), b"")
        self.assertEqual(t.take_log(), ["Read 1024", "Read 1024"])

    def test_large_bounded_read_grows_like_an_unbounded_one(self):
        s = t.new_stream(t.BIG)
        self.assertEqual(len(s.read(2 ** 31 + 5)), 10000)
        self.assertEqual(t.take_log(), ["Read 1024", "Read 4096", "Read 4096", "Read 18432", "Read 17648"])

    def test_read_sizes(self):
        s = t.new_stream(t.BIG)
        self.assertEqual(s.read(0), b"")
        self.assertEqual(s.read(5), bytes(range(5)))
        self.assertEqual(s.read(None), bytes(i % 251 for i in range(5, 10000)))
        self.assertEqual(t.take_log()[:2], ["Read 0", "Read 5"])

    def test_readline_puts_back_what_it_read_past_the_line(self):
        s = t.new_stream(t.LINES)
        self.assertEqual(s.readline(), b"ab\n")
        self.assertEqual(t.take_log(), ["CanSeek", "Read 1024", "Seek -2 1"])
        self.assertEqual(s.tell(), 3)
        self.assertEqual(s.readline(), b"cd")
        self.assertEqual(s.readline(), b"")
        s.seek(0)
        t.take_log()
        self.assertEqual(s.readline(2), b"ab")
        self.assertEqual(t.take_log(), ["CanSeek", "Read 2"])
        self.assertEqual(s.readline(1), b"\n")

    def test_readlines(self):
        s = t.new_stream(t.LINES)
        for args, expected in (((1,), [b"ab\n"]), ((), [b"ab\n", b"cd"]), ((0,), [b"ab\n", b"cd"]),
                               ((3,), [b"ab\n"]), ((4,), [b"ab\n", b"cd"]), ((None,), [b"ab\n", b"cd"])):
            s.seek(0)
            self.assertEqual(s.readlines(*args), expected, args)

    def test_truncate(self):
        s = t.new_stream(t.RECORDING_EMPTY)
        s.write(b"0123456789")
        s.seek(7)
        t.take_log()
        self.assertEqual(s.truncate(), 7)
        self.assertEqual(s.truncate(None), 7)
        self.assertEqual(s.truncate(5), 5)
        self.assertEqual(t.take_log(), ["SetLength 1 0", "SetLength 1 0", "SetLength 0 5"])
        s.seek(0)
        self.assertEqual(s.read(), b"01234")

    def test_write_sizes(self):
        s = t.new_stream(t.RECORDING_EMPTY)
        self.assertEqual(s.write(b""), 0)
        self.assertEqual(s.write(bytearray(b"abc")), 3)
        self.assertEqual(s.write(memoryview(b"xyz")[1:]), 2)
        self.assertIsNone(s.writelines([b"1", bytearray(b"22")]))
        self.assertEqual(t.take_log(), ["Write 0", "Write 3", "Write 2", "Write 1", "Write 2"])

    def test_close_twice_calls_close_once(self):
        s = t.new_stream(t.LINES)
        self.assertFalse(s.closed)
        self.assertIsNone(s.close())
        self.assertIsNone(s.close())
        self.assertTrue(s.closed)
        self.assertEqual(t.take_log(), ["Close", "Dispose"])

    def test_with_block_disposes(self):
        s = t.new_stream(t.LINES)
        with self.assertRaises(KeyError):
            with s as entered:
                self.assertIs(entered, s)
                raise KeyError("inside")
        self.assertTrue(s.closed)
        self.assertEqual(t.take_log(), ["Dispose"])
        self.assertIsNone(s.close())
        self.assertEqual(t.take_log(), [])


class CheckTests(HandleAccounting, RaisesText, unittest.TestCase):
    """Closed and seekability checks, argument checks and their texts."""

    def test_closed_stream(self):
        s = t.new_stream(t.LINES)
        s.close()
        for name, args in (("readall", ()), ("readinto", (bytearray(2),)), ("write", (b"x",)),
                           ("writelines", ([],)), ("tell", ()), ("readable", ()), ("seekable", ()),
                           ("writable", ()), ("flush", ()), ("isatty", ()), ("read", ()),
                           ("readline", ()), ("readlines", ()), ("truncate", ()), ("seek", (0,))):
            self.assertRaisesText(ValueError, CLOSED, getattr(s, name), *args)
        self.assertRaisesText(ValueError, CLOSED, iter, s)
        # Argument checks come first where the closed check follows them.
        self.assertRaisesText(ValueError, "invalid whence (3, should be 0, 1 or 2)", s.seek, 0, 3)
        self.assertRaisesText(TypeError, "read() takes at most 1 argument (2 given)", s.read, 1, 2)
        self.assertRaisesText(TypeError, "argument should be integer or None, not 'str'", s.readline, "x")
        # The closed check comes first where the argument is checked after it.
        self.assertRaisesText(ValueError, CLOSED, s.write, "text")
        e = self.assertRaisesText(io.UnsupportedOperation, "fileno method is not supported", s.fileno)
        self.assertIsInstance(e, ValueError)
        self.assertIsNone(s.close())

    def test_open_stream_answers(self):
        s = t.new_stream(t.LINES)
        self.assertEqual((s.readable(), s.writable(), s.seekable(), s.isatty()), (True, True, True, False))
        self.assertRaisesText(io.UnsupportedOperation, "fileno method is not supported", s.fileno)
        ro, wo = t.new_stream(t.READ_ONLY), t.new_stream(t.WRITE_ONLY)
        self.assertEqual((ro.readable(), ro.writable()), (True, False))
        self.assertEqual((wo.readable(), wo.writable()), (False, True))
        with self.assertRaises(RuntimeError) as caught:
            ro.write(b"x")
        self.assertIn("System.NotSupportedException", str(caught.exception))

    def test_seek_arguments(self):
        s = t.new_stream(t.LINES)
        s.seek(2)
        self.assertRaisesText(ValueError, "negative seek value -1", s.seek, -1)
        self.assertEqual(s.seek(-1, 1), 1)
        self.assertEqual(s.seek(-1, 2), 4)
        for whence in (3, -1):
            self.assertRaisesText(ValueError, "invalid whence (%d, should be 0, 1 or 2)" % whence, s.seek, 0, whence)
        with self.assertRaises(TypeError):
            s.seek("0")
        with self.assertRaises(TypeError):
            s.seek(True)
        with self.assertRaises(TypeError):
            s.seek(0, whence=1)

    def test_buffer_arguments(self):
        s = t.new_stream(t.EMPTY)
        self.assertRaisesText(TypeError, "write argument must be bytes-like object, not 'str'", s.write, "text")
        self.assertRaisesText(TypeError, "write argument must be bytes-like object, not 'None'", s.write, None)
        self.assertRaisesText(TypeError, "readinto argument must be read-write bytes-like object, not 'bytes'",
                              s.readinto, b"abc")
        with self.assertRaises(TypeError):
            s.writelines(5)
        with self.assertRaises(TypeError):
            s.writelines([b"ok", "not ok", b"never"])
        s.seek(0)
        self.assertEqual(s.read(), b"ok")

    def test_optional_size_arguments(self):
        s = t.new_stream(t.LINES)
        self.assertRaisesText(TypeError, "readline() takes at most 1 argument (2 given)", s.readline, 1, 2)
        self.assertRaisesText(TypeError, "readlines() takes at most 1 argument (2 given)", s.readlines, 1, 2)
        self.assertRaisesText(TypeError, "truncate() takes at most 1 argument (2 given)", s.truncate, 1, 2)
        self.assertRaisesText(TypeError, "argument should be integer or None, not 'float'", s.read, 1.0)
        with self.assertRaises(TypeError):
            s.read(size=1)

    def test_seekability_check(self):
        s = t.new_stream(t.NON_SEEKABLE)
        for fn in (iter, s.readline, s.readlines):
            e = self.assertRaisesText(TypeError, NOT_SEEKABLE, fn, *((s,) if fn is iter else ()))
            self.assertIsNone(e.__cause__)
        self.assertEqual(s.read(), b"one\ntwo\n")
        self.assertFalse(s.seekable())
        s = t.new_stream(t.CANSEEK_THROWS)
        e = self.assertRaisesText(TypeError, CANSEEK_THREW, s.readline)
        self.assertIsInstance(e.__cause__, RuntimeError)
        self.assertIs(e.__context__, e.__cause__)
        self.assertIn("CanSeek probe failure", str(e.__cause__))

    def test_iteration(self):
        s = t.new_stream(t.LINES)
        self.assertIs(iter(s), s)
        self.assertEqual(next(s), b"ab\n")
        self.assertEqual(list(s), [b"cd"])
        with self.assertRaises(StopIteration):
            next(s)

    def test_short_reads(self):
        s = t.new_stream(t.TRICKLE)
        b = bytearray(10)
        self.assertEqual(s.readinto(b), 3)
        self.assertEqual(bytes(b[:3]), b"fir")
        self.assertEqual(s.readinto(bytearray(0)), 0)
        self.assertEqual(s.read(10), b"st ")
        self.assertEqual(s.readline(), b"line\n")
        self.assertEqual(list(s), [b"second\n", b"last"])

    def test_managed_failures(self):
        s = t.new_stream(t.THROWING)
        for name, args in (("read", ()), ("read", (3,)), ("readinto", (bytearray(3),)), ("write", (b"x",)),
                           ("tell", ()), ("seek", (0,)), ("flush", ()), ("readable", ()), ("truncate", ())):
            with self.assertRaises(RuntimeError) as caught:
                getattr(s, name)(*args)
            self.assertEqual(str(caught.exception), "Proxy error(System.IO.IOException): stream probe failure", name)
        with self.assertRaises(RuntimeError):
            s.close()
        self.assertTrue(s.closed)
        self.assertIsNone(s.close())

    def test_counts_from_managed_read_are_checked(self):
        for call in (lambda s: s.read(10), lambda s: s.read(), lambda s: s.readinto(bytearray(4)),
                     lambda s: s.readline()):
            s = t.new_stream(t.OVER_READ)
            with self.assertRaises(OSError) as caught:
                call(s)
            self.assertIn("returned invalid length", str(caught.exception))


class TypeTests(HandleAccounting, unittest.TestCase):

    def test_type_shape(self):
        S = t.StreamWrapper
        self.assertEqual(S.__dict__["_orlask_clr_host"], None)
        self.assertEqual(S.__dict__["_implicit_interfaces"], {t.interop._IDisposableWrapper})
        self.assertEqual(S.__dict__["_additional_interfaces"], {t.interop._IDisposableWrapper})
        with self.assertRaises(TypeError) as caught:
            S()
        self.assertEqual(str(caught.exception), "type has no available constructor")
        with self.assertRaises(TypeError):
            type("Sub", (S,), {})
        with self.assertRaises(AttributeError):
            t.new_stream(t.EMPTY).closed = True

    def test_instance_without_managed_object(self):
        s = t.StreamWrapper.__new__(t.StreamWrapper)
        self.assertFalse(s.closed)
        for call in (s.read, s.readall, s.tell, s.readline, lambda: s.write(b"x"), lambda: next(s)):
            with self.assertRaises(ValueError):
                call()

    def test_builtins(self):
        s = t.new_stream(t.LINES)
        self.assertIs(t.StreamWrapper._is_assignable(None), False)
        self.assertIs(t.StreamWrapper._is_assignable(s), True)
        self.assertIs(t.StreamWrapper._is_assignable(t.wrap(t.NOT_A_STREAM, t.interop._IDisposableWrapper)), False)
        d = t.wrap(t.EMPTY, t.interop._IDisposableWrapper)
        result = t.StreamWrapper._cast_to(d)
        self.assertEqual(result[0], 1)
        self.assertIs(type(result[1]), t.StreamWrapper)
        self.assertEqual(s._cast_from(1)[0], 0)
        self.assertIs(type(t.StreamWrapper._reinterpret_obj(d)), t.StreamWrapper)
        with self.assertRaises(TypeError) as caught:
            t.StreamWrapper._reinterpret_obj(1)
        self.assertEqual(str(caught.exception), "_reinterpret_obj() expects a .Net Object argument, got a int object")
        self.assertIn("Stream", str(t.StreamWrapper._type_of()))
        self.assertIn("MemoryStream", str(t.new_stream(t.EMPTY).get_type()))


if __name__ == "__main__":
    unittest.main()
