"""Scalar converters (bool, the eight integer widths, float, char, UUID) checked against
what .NET receives: every accepted value is handed to a managed probe, which answers with
its own text of the value."""
import enum
import struct
import sys
import unittest
import uuid

import _svprobe as probe

NOT_INT = "integer argument expected, got '{}'"

# (kind, low, high, range-message width) of the converters with a range message.
RANGED = [
    ("int8", -128, 127, "INT8"),
    ("uint8", 0, 255, "UINT8"),
    ("int16", -32768, 32767, "INT16"),
    ("uint16", 0, 65535, "UINT16"),
    ("int32", -2147483648, 2147483647, "INT32"),
    ("uint32", 0, 4294967295, "UINT32"),
]
WIDE = [
    ("int64", -2 ** 63, 2 ** 63 - 1),
    ("uint64", 0, 2 ** 64 - 1),
]
ALL_INTEGER_KINDS = [r[0] for r in RANGED] + [w[0] for w in WIDE]


class Color(enum.IntEnum):
    RED = 7


class MyInt(int):
    pass


class IntegerConverterTest(unittest.TestCase):
    def assert_crosses(self, kind, value):
        self.assertEqual(probe.convert(kind, value), str(int(value)), (kind, value))

    def assert_overflow(self, kind, value, message=None):
        with self.assertRaises(OverflowError) as cm:
            probe.convert(kind, value)
        if message is not None:
            self.assertEqual(str(cm.exception), message)
        else:
            # The interpreter's own overflow, not one of the range texts.
            self.assertNotIn("is out of the", str(cm.exception))

    def test_range_boundaries(self):
        for kind, low, high, name in RANGED:
            with self.subTest(kind=kind):
                for value in (low, high, 0, 1):
                    self.assert_crosses(kind, value)
                self.assert_overflow(kind, high + 1, "value '{}' is out of the {} range".format(high + 1, name))
                if low < 0:
                    self.assert_overflow(kind, low - 1, "value '{}' is out of the {} range".format(low - 1, name))
                else:
                    # A negative value fails in the interpreter's unsigned read.
                    self.assert_overflow(kind, -1)

    def test_all_bits_set_is_out_of_range_for_narrow_unsigned(self):
        for kind, _, _, name in RANGED:
            if kind.startswith("uint"):
                with self.subTest(kind=kind):
                    self.assert_overflow(kind, 2 ** 64 - 1,
                                         "value '18446744073709551615' is out of the {} range".format(name))

    def test_beyond_the_c_long_is_the_interpreters_error(self):
        for kind in ALL_INTEGER_KINDS:
            with self.subTest(kind=kind):
                self.assert_overflow(kind, 2 ** 64)
                self.assert_overflow(kind, -2 ** 64)
        for kind in ("int8", "int16", "int32"):
            with self.subTest(kind=kind):
                self.assert_overflow(kind, 2 ** 63)

    def test_wide_boundaries(self):
        for kind, low, high in WIDE:
            with self.subTest(kind=kind):
                self.assert_crosses(kind, low)
                self.assert_crosses(kind, high)
                self.assert_overflow(kind, high + 1)
                self.assert_overflow(kind, low - 1)

    def test_non_integers_are_refused(self):
        for kind in ALL_INTEGER_KINDS:
            for value, name in ((True, "bool"), (False, "bool"), (1.0, "float"), ("1", "str"), (None, "NoneType")):
                with self.subTest(kind=kind, value=value):
                    with self.assertRaises(TypeError) as cm:
                        probe.convert(kind, value)
                    self.assertEqual(str(cm.exception), NOT_INT.format(name))

    def test_int_subclasses_count_as_integers(self):
        self.assertEqual(probe.long_check(5), 1)
        self.assertEqual(probe.long_check(True), 0)
        self.assertEqual(probe.long_check(5.0), 0)
        self.assertEqual(probe.long_check(Color.RED), 1)
        self.assertEqual(probe.long_check(MyInt(3)), 1)
        self.assert_crosses("int32", Color.RED)
        self.assert_crosses("uint8", MyInt(200))
        self.assert_overflow("int8", MyInt(128), "value '128' is out of the INT8 range")


class BoolConverterTest(unittest.TestCase):
    def test_exact_bool_only(self):
        self.assertEqual(probe.convert("bool", True), "1")
        self.assertEqual(probe.convert("bool", False), "0")
        for value, name in ((1, "int"), (0, "int"), (None, "NoneType"), ("", "str")):
            with self.subTest(value=value):
                with self.assertRaises(TypeError) as cm:
                    probe.convert("bool", value)
                self.assertEqual(str(cm.exception), "can't build bool from '{}'".format(name))


class FloatConverterTest(unittest.TestCase):
    class MyFloat(float):
        pass

    def test_double_crosses_exactly(self):
        for value in (0.1, -0.0, 1e308, 5e-324, -2.5, float("inf"), float("-inf"), self.MyFloat(1.25)):
            with self.subTest(value=value):
                got = float(probe.convert("double", value))
                self.assertEqual(got, value)
                self.assertEqual(struct.pack("<d", got), struct.pack("<d", value))
        self.assertTrue(probe.convert("double", float("nan")) == "NaN")

    def test_single_narrows_without_range_check(self):
        for value in (0.1, 1.5, 3.4e38, -1e-45):
            with self.subTest(value=value):
                expected = struct.unpack("<f", struct.pack("<f", value))[0]
                self.assertEqual(float(probe.convert("float", value)), expected)
        self.assertEqual(float(probe.convert("float", 1e300)), float("inf"))

    def test_non_floats_are_refused(self):
        for kind in ("double", "float"):
            for value, name in ((1, "int"), (True, "bool"), ("1.0", "str")):
                with self.subTest(kind=kind, value=value):
                    with self.assertRaises(TypeError) as cm:
                        probe.convert(kind, value)
                    self.assertEqual(str(cm.exception), "numeric argument expected, got '{}'".format(name))


class CharConverterTest(unittest.TestCase):
    def test_one_code_unit(self):
        for text in ("A", "\x00", "\xe9", "\u03a9", "\uffff"):
            with self.subTest(text=text):
                self.assertEqual(probe.convert("char", text), "{:04x}".format(ord(text)))

    def test_not_one_code_unit(self):
        for text in ("", "ab", "\U0001F600"):
            with self.subTest(text=text):
                with self.assertRaises(TypeError) as cm:
                    probe.convert("char", text)
                self.assertEqual(str(cm.exception), "string must contain one UTF-16 code unit")

    def test_refusals(self):
        with self.assertRaises(TypeError) as cm:
            probe.convert("char", 65)
        self.assertEqual(str(cm.exception), "can't build Char from 'int'")
        # A lone surrogate cannot be encoded; the encoder's error passes through.
        with self.assertRaises(UnicodeEncodeError):
            probe.convert("char", "\ud800")

    def test_char_back_to_str(self):
        for unit in (0x41, 0xE9, 0x3A9, 0xFFFF, 0):
            with self.subTest(unit=unit):
                self.assertEqual(probe.char_from_unit(unit), chr(unit))
        for unit in (0xD800, 0xDFFF):
            with self.subTest(unit=unit):
                with self.assertRaises(UnicodeDecodeError) as cm:
                    probe.char_from_unit(unit)
                self.assertEqual(str(cm.exception), "'utf-16-le' codec can't decode bytes in position 0-1: "
                                                    "lone surrogate in a text from .NET")


class GuidConverterTest(unittest.TestCase):
    CASES = [uuid.UUID(int=0), uuid.UUID("00112233-4455-6677-8899-aabbccddeeff"),
             uuid.UUID(int=2 ** 128 - 1)] + [uuid.uuid4() for _ in range(4)]

    def test_python_to_dotnet(self):
        for u in self.CASES:
            with self.subTest(uuid=u):
                self.assertEqual(probe.guid_text(u), str(u))

    def test_dotnet_to_python(self):
        for u in self.CASES:
            with self.subTest(uuid=u):
                back = probe.guid_from_text(str(u).upper())
                self.assertIs(type(back), uuid.UUID)
                self.assertEqual(back, u)

    def test_refusal(self):
        for value, name in (("00112233-4455-6677-8899-aabbccddeeff", "str"), (None, "NoneType"), (b"x" * 16, "bytes")):
            with self.subTest(value=value):
                with self.assertRaises(TypeError) as cm:
                    probe.guid_text(value)
                self.assertEqual(str(cm.exception), "can't build Guid from '{}'".format(name))

    def test_read_row(self):
        u = self.CASES[1]
        self.assertEqual(probe.guid_value(u), (u.bytes_le, None))
        # Without a 16-byte bytes_le the row writes zeros and leaves the error pending.
        written, error = probe.guid_value(object())
        self.assertEqual(written, bytes(16))
        self.assertIsInstance(error, AttributeError)


if __name__ == "__main__":
    unittest.main()
