"""String and bytes argument records checked against what .NET decodes from them, and the
builders through which .NET hands strings and bytes back."""
import ctypes
import mmap
import os
import pathlib
import unittest

import _svprobe as probe

# Widths 1, 2 and 4, NULs, Latin-1 beyond ASCII, lone surrogates in both wide widths.
STRINGS = [
    "",
    "\x00",
    "a\x00b",
    "plain ascii",
    "\xe9\xff",
    "\u03a9\uffff",
    "\ud800",
    "x\udfff\u20ac",
    "\U0001F600",
    "a\U0001F600b",
    "\ud800\U0001F600",
    "\U0010FFFF\x00",
    "\u00e9" * 70000 + "\U0001F600",
]


def pep393_width(s):
    top = max(map(ord, s), default=0)
    return 1 if top < 0x100 else 2 if top < 0x10000 else 4


def utf16(s):
    return s.encode("utf-16-le", "surrogatepass")


class StrSub(str):
    pass


class StringArgTest(unittest.TestCase):
    def test_strings_arrive_intact_in_dotnet(self):
        for s in STRINGS + [StrSub("sub\U0001F600")]:
            with self.subTest(s=s[:20]):
                self.assertEqual(probe.string_arg(s), (len(s), pep393_width(s)))
                units = probe.string_units(s)
                self.assertIsInstance(units, bytearray)
                self.assertEqual(bytes(units), utf16(s))

    def test_none_is_the_null_string(self):
        self.assertEqual(probe.string_arg(None), (-1, 0))
        self.assertIsNone(probe.string_units(None))

    def test_other_types_are_refused(self):
        for value, name in ((5, "int"), (b"abc", "bytes"), (pathlib.PurePath("a"), "PurePosixPath")):
            with self.subTest(value=value):
                with self.assertRaises(TypeError) as cm:
                    probe.string_arg(value)
                self.assertEqual(str(cm.exception), "can't build String from '{}'".format(name))

    def test_str_longer_than_int32_is_refused(self):
        # A real str of 2**31 characters whose storage is never touched (so it costs no
        # time and no resident memory): the length is refused before anything is read.
        new_str = ctypes.pythonapi.PyUnicode_New
        new_str.restype = ctypes.py_object
        new_str.argtypes = (ctypes.c_ssize_t, ctypes.c_uint32)
        s = new_str(2 ** 31, 127)
        self.assertEqual(len(s), 2 ** 31)
        with self.assertRaises(OverflowError) as cm:
            probe.string_arg(s)
        self.assertEqual(str(cm.exception), "the value of 'length' (2147483648) is out of the INT32 range")

    def test_str_or_path(self):
        self.assertEqual(probe.strorpath_units(None), (False, None))
        self.assertEqual(probe.strorpath_units("s\U0001F600"), (False, bytearray(utf16("s\U0001F600"))))
        self.assertEqual(probe.strorpath_units(b"dir/f\xc3\xa9"), (True, bytearray(utf16("dir/f\xe9"))))
        self.assertEqual(probe.strorpath_units(pathlib.PurePosixPath("a/b")), (True, bytearray(utf16("a/b"))))
        with self.assertRaises(TypeError):
            probe.strorpath_units(5)


class BytesArgTest(unittest.TestCase):
    def test_bytes_like_objects_arrive_intact(self):
        data = bytes(range(256))
        for value in (b"", b"\x00", data, bytearray(data), memoryview(data), memoryview(data)[10:20],
                      memoryview(bytearray(data)).cast("B", (16, 16))):
            with self.subTest(value=type(value)):
                self.assertEqual(probe.bytes_hex(value), bytes(value).hex())

    def test_none_is_null(self):
        self.assertEqual(probe.bytes_hex(None), "null")

    def test_refusals(self):
        for value, name in ((5, "int"), ("abc", "str")):
            with self.subTest(value=value):
                with self.assertRaises(TypeError) as cm:
                    probe.bytes_hex(value)
                self.assertEqual(str(cm.exception), "can't build byte[] from '{}'".format(name))
        # A strided view cannot be exported as a simple buffer.
        with self.assertRaises(BufferError) as cm:
            probe.bytes_hex(memoryview(b"abcdef")[::2])
        self.assertEqual(str(cm.exception), "can't get internal buffer")
        rc, acquired, length, error = probe.read_buffer(memoryview(b"abcdef")[::2])
        self.assertEqual((rc, acquired, length), (0, 0, -1))
        self.assertEqual(str(error), "can't get internal buffer")

    def test_buffer_is_released(self):
        ba = bytearray(b"abc")
        self.assertEqual(probe.bytes_hex(ba), "616263")
        ba.append(0)  # raises BufferError while an export is still held
        self.assertEqual(probe.read_buffer(ba), (1, 1, 4, None))
        ba.append(1)

    def test_two_gib_boundary(self):
        for size, ok in ((2 ** 31 - 1, True), (2 ** 31, False)):
            with self.subTest(size=size):
                try:
                    mm = mmap.mmap(-1, size)
                except (OSError, MemoryError, OverflowError) as e:
                    self.skipTest("cannot map {} bytes: {}".format(size, e))
                try:
                    rc, acquired, length, error = probe.read_buffer(mm)
                    self.assertEqual(acquired, 1)  # acquired, also when the length check fails
                    if ok:
                        self.assertEqual((rc, length, error), (1, size, None))
                    else:
                        self.assertEqual((rc, length), (0, -1))
                        self.assertIsInstance(error, BufferError)
                        self.assertEqual(str(error), "buffer is too long")
                        with self.assertRaises(BufferError) as cm:
                            probe.bytes_hex(mm)
                        self.assertEqual(str(cm.exception), "buffer is too long")
                finally:
                    mm.close()  # fails while a buffer export is still held


class BytesBuilderTest(unittest.TestCase):
    def test_managed_bytes_come_back_as_bytearray(self):
        for data in (b"", b"\x00\xff", bytes(range(256))):
            with self.subTest(data=data[:8]):
                back = probe.bytes_from_hex(data.hex())
                self.assertIs(type(back), bytearray)
                self.assertEqual(back, data)

    def test_bytes_builder_rejects_bad_input(self):
        self.assertEqual(probe.bytes_builder(None, 0), bytearray())
        with self.assertRaises(SystemError):
            probe.bytes_builder(None, 3)
        with self.assertRaises(SystemError):
            probe.bytes_builder(b"abc", -1)


if __name__ == "__main__":
    unittest.main()
