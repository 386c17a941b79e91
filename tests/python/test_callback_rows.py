"""The value and collection callback rows, driven from .NET: the stand-in's CallbackProbes
call each row through the table the module handed over and report the row's code and what
.NET read, so these tests check codes, texts, pending exceptions and ownership across the
real boundary. A probe writes its out parameters before a pending exception is raised."""
import collections
import ctypes
import datetime
import decimal
import enum
import mmap
import sys
import unittest
import uuid

import _svprobe
from support import HandleAccounting
import list_support as ts

P = ctypes.POINTER
_int = ctypes.c_int
_long = ctypes.c_int64
_ptr = ctypes.c_void_p
_obj = ctypes.py_object


def _probe(name, restype, *argtypes):
    return ts.bind_probe(name, ctypes.PYFUNCTYPE(restype, *argtypes), cls="CallbackProbes")


_read_row = _probe("ReadRow", None, _int, _obj, P(_int), P(_ptr))
_write_row = _probe("WriteRow", _obj, _int, P(ts.PyStringArg))
_managed_values = _probe("ManagedValues", _obj)
_buffer_size = _probe("BufferSize", _int)
_acquire = _probe("AcquireBuffer", None, _obj, P(_ptr), P(_int), P(_int), P(_int), P(_ptr))
_release = _probe("ReleaseBuffer", None, _ptr, _int)
_iterate = _probe("IterateAll", None, _obj, P(_int), P(_int), P(_ptr))
_ucol_length = _probe("UColLength", None, _int, _obj, P(_long))
_ucol_change = _probe("UColChange", None, _int, _obj, _int, P(_int))
_ucol_iterator = _probe("UColIterator", _obj, _obj)
_build_list = _probe("BuildList", _obj, _int, _int, P(_int))
_unicode_units = _probe("UnicodeUnits", None, _obj, P(_int), P(_int), P(_ptr))
_list_get = _probe("ListGetItem", None, _obj, _int, P(_int), P(_ptr))
_list_op = _probe("ListOp", None, _int, _obj, _int, _ptr, _long, P(_int))
_wrap_list = _probe("WrapList", _obj, _int)
_seq_get = _probe("SeqGetItem", None, _obj, _int, P(_int), P(_ptr))
_seq_op = _probe("SeqOp", None, _int, _obj, _ptr, _long, P(_int))
_read_all = _probe("ReadAll", None, _int, _obj, P(_int), P(_ptr))

_to_view = ts.MODULE.fn_conv_py_string_to_clr_string
_to_view.argtypes = [_obj, P(ts.PyStringArg)]
_to_view.restype = _int

# Rows of the list and sequence tables used through ListOp and SeqOp.
SET, ADD, INSERT, REMOVE, CONTAINS, INDEX_OF = 2, 3, 4, 5, 6, 7
SEQ_CONTAINS, SEQ_INDEX_OF = 2, 3
# ReadAll: through the list rows, the sequence rows, an iterator.
BY_LIST, BY_SEQUENCE, BY_ITERATOR = 0, 1, 2

Outcome = collections.namedtuple("Outcome", "code text error")


def _text(out):
    return ts.take_new_reference(out.value) if out.value else None


def _run(fn, *args, **kw):
    """Calls a probe whose last parameters are int outs (`ints` of them, the first being the
    code) and, unless text=False, a text out. Returns Outcome(code or tuple of ints, text,
    the exception raised or None)."""
    ints = [_int(-99) for _ in range(kw.get("ints", 1))]
    text = _ptr()
    outs = [ctypes.byref(i) for i in ints] + ([ctypes.byref(text)] if kw.get("text", True) else [])
    error = None
    try:
        fn(*(args + tuple(outs)))
    except Exception as e:  # the row's pending exception, raised by ctypes
        error = e.with_traceback(None)  # no frame of this call kept alive through it
    values = [i.value for i in ints]
    return Outcome(values[0] if len(values) == 1 else tuple(values), _text(text), error)


def read(row, value):
    return _run(_read_row, row, value)


def write(row, text):
    view = ts.PyStringArg(-1, 0, None)
    _to_view(text, ctypes.byref(view))
    return _write_row(row, ctypes.byref(view))


def list_op(row, target, index=0, item=None, value=0):
    """A list row with a Python item (this side's reference is not handed over) or, for
    item=None, a managed long built by the write row."""
    return _run(_list_op, row, target, index, _ptr(id(item)) if item is not None else _ptr(), value, text=False)


def seq_op(row, target, item=None, value=0):
    return _run(_seq_op, row, target, _ptr(id(item)) if item is not None else _ptr(), value, text=False)


def read_all(how, obj):
    return _run(_read_all, how, obj)


class Whole(int):
    pass


class Flag(enum.IntFlag):
    A = 1


class Refused(Exception):
    pass


class Raises(object):
    """Compares (or tests its truth) by raising Refused (not ValueError, which the list
    searches take for "not found")."""

    def __eq__(self, other):
        raise Refused("no comparison")

    __hash__ = object.__hash__

    def __bool__(self):
        raise Refused("no truth")


class Sized(object):
    """A sequence of `n` copies of `item` that reads no storage."""

    def __init__(self, n, item=0):
        self.n, self.item = n, item

    def __len__(self):
        return self.n

    def __getitem__(self, i):
        if not 0 <= i < self.n:
            raise IndexError("sized index out of range")
        return self.item


class Checks(unittest.TestCase):
    def assertOutcome(self, outcome, code, text=None, error=None, message=None):
        """error: an exception type that must have been left pending (None: nothing)."""
        self.assertEqual(outcome.code, code, outcome)
        if error is None:
            self.assertIsNone(outcome.error, outcome)
            if text is not None:
                self.assertEqual(outcome.text, text)
        else:
            self.assertIs(type(outcome.error), error, outcome)
            if message is not None:
                self.assertEqual(str(outcome.error), message)

    def assertRefcountStable(self, obj, action, times=20):
        before = sys.getrefcount(obj)
        for _ in range(times):
            action()
        self.assertEqual(sys.getrefcount(obj), before)


# ---------------------------------------------------------------------------------------
# Read table
# ---------------------------------------------------------------------------------------
class ReadRows(HandleAccounting, Checks):
    def test_int_row_reports_the_narrowest_width(self):
        too_big = "can't build integer value from '%s'"
        cases = [
            (5, 1, "5"), (-2 ** 31, 1, "-2147483648"), (2 ** 31 - 1, 1, "2147483647"),
            (2 ** 31, 2, "2147483648"), (-2 ** 31 - 1, 2, "-2147483649"),
            (2 ** 63 - 1, 2, "9223372036854775807"), (-2 ** 63, 2, "-9223372036854775808"),
            (2 ** 63, 3, "9223372036854775808"), (2 ** 64 - 1, 3, "18446744073709551615"),
            (Whole(7), 1, "7"), (Flag.A, 1, "1"),
        ]
        for value, code, text in cases:
            with self.subTest(value=value):
                self.assertOutcome(read(3, value), code, text)
        for value in [2 ** 64, -2 ** 63 - 1, Whole(2 ** 70)]:
            with self.subTest(value=value):
                self.assertOutcome(read(3, value), 0, error=TypeError, message=too_big % type(value).__name__)

    def test_bool_row_gives_the_truth_value(self):
        for value, truth in [([], 0), ([0], 1), (True, 1), (False, 0), (0, 0), ("x", 1)]:
            with self.subTest(value=value):
                self.assertOutcome(read(2, value), truth)
        # A truth test that raises reads as true, with its exception pending.
        self.assertOutcome(read(2, Raises()), 1, error=Refused, message="no truth")

    def test_str_and_float_rows(self):
        cases = [
            (1, "", 1, "1|"), (1, "abc", 1, "1|abc"), (1, "h\u0101", 1, "2|h\u0101"),
            (1, "\U0001f600!", 1, "4|\U0001f600!"),
            (4, 1.5, 1, "1.5"), (4, -0.0, 1, "-0"), (4, 3, 1, "3"),
        ]
        for row, value, code, text in cases:
            with self.subTest(row=row, value=value):
                self.assertOutcome(read(row, value), code, text)
        self.assertOutcome(read(4, "1.5"), 0, error=TypeError)

    def test_decimal_rows(self):
        d = decimal.Decimal("-1.5")
        self.assertOutcome(read(5, d), 1, "-1.5|f,0,0,80010000")
        self.assertOutcome(read(5, d.as_tuple()), 1, "-1.5|f,0,0,80010000")
        self.assertOutcome(read(6, d.as_tuple()), 1, "-1.5|f,0,0,80010000")
        self.assertOutcome(read(5, "1.5"), 0, error=TypeError, message="can't build Decimal from 'str'")
        self.assertOutcome(read(5, decimal.Decimal("NaN")), 0, error=OverflowError, message="value is not a number")
        self.assertOutcome(read(6, decimal.Decimal("1E+29").as_tuple()), 0, error=OverflowError,
                           message="value too large for .Net decimal")

    def test_date_and_time_rows(self):
        tz2 = datetime.timezone(datetime.timedelta(hours=2))
        cases = [
            (7, datetime.datetime(2020, 1, 1, 12, 0), 1, "637134768000000000|0|2020-01-01T12:00:00.0000000"),
            (7, datetime.datetime(2020, 1, 1, 12, 0, tzinfo=tz2), 2,
             "637134768000000000|72000000000|2020-01-01T12:00:00.0000000"),
            (7, datetime.datetime(9999, 12, 31, 23, 59, 59, 999999), 1,
             "3155378975999999990|0|9999-12-31T23:59:59.9999990"),
            (8, datetime.date(2024, 2, 29), 1, "638447616000000000|2024-02-29T00:00:00.0000000"),
            (9, datetime.time(1, 2, 3, 4), 1, "37230000040|0|0001-01-01T01:02:03.0000040"),
            (9, datetime.time(1, 2, tzinfo=tz2), 2, "37200000000|72000000000|0001-01-01T01:02:00.0000000"),
            (10, datetime.timedelta(seconds=-1), 1, "-10000000|-00:00:01"),
            (10, datetime.timedelta(seconds=922337203685, microseconds=477580), 1,
             "9223372036854775800|10675199.02:48:05.4775800"),
        ]
        for row, value, code, text in cases:
            with self.subTest(row=row, value=value):
                self.assertOutcome(read(row, value), code, text)
        self.assertOutcome(read(10, datetime.timedelta.max), 0, error=OverflowError,
                           message="value too large or too small for .Net TimeSpan")

    def test_guid_row_reads_bytes_le(self):
        g = uuid.UUID("12345678-9abc-def0-1234-56789abcdef0")
        self.assertOutcome(read(11, g), 1, str(g))

    def test_reading_takes_no_reference(self):
        values = [(1, "text"), (3, 2 ** 40), (4, 2.5), (5, decimal.Decimal("1.5")),
                  (7, datetime.datetime(2020, 1, 1)), (11, uuid.uuid4())]
        for row, value in values:
            with self.subTest(row=row):
                self.assertRefcountStable(value, lambda: read(row, value))


# ---------------------------------------------------------------------------------------
# Write table
# ---------------------------------------------------------------------------------------
class WriteRows(HandleAccounting, Checks):
    def test_rows_build_values_of_the_right_type(self):
        utc = datetime.timezone.utc
        tz2 = datetime.timezone(datetime.timedelta(hours=2))
        when = 637134768000000000  # 2020-01-01 12:00
        word = lambda kind: str(ctypes.c_int64(when | kind << 62).value)  # ticks with the kind bits
        cases = [
            (2, "1", True), (2, "0", False), (2, "2", True), (2, "255", True),
            (3, "-2147483648", -2 ** 31), (3, "2147483647", 2 ** 31 - 1),
            (4, "4294967295", 4294967295),
            (5, "-9223372036854775808", -2 ** 63), (6, "18446744073709551615", 2 ** 64 - 1),
            (7, "2.5", 2.5), (7, "-0", -0.0),
            (8, "15,0,0,2147549184", decimal.Decimal("-1.5")),  # lo 15, scale 1, sign bit
            (8, "0,0,0,196608", decimal.Decimal("0.000")),
            (8, "79228162514264337593543950335", decimal.Decimal("79228162514264337593543950335")),
            (9, word(0) + ",0", datetime.datetime(2020, 1, 1, 12, 0)),
            (9, word(1) + ",0", datetime.datetime(2020, 1, 1, 12, 0, tzinfo=utc)),
            (9, word(2) + ",72000000000", datetime.datetime(2020, 1, 1, 12, 0, tzinfo=tz2)),
            (9, word(3) + ",72000000000", datetime.datetime(2020, 1, 1, 12, 0, tzinfo=tz2)),
            (10, "%d,72000000000" % when, datetime.datetime(2020, 1, 1, 12, 0, tzinfo=tz2)),
            (11, "-15", datetime.timedelta(microseconds=-1)),
            (11, "-1", datetime.timedelta(0)),
            (11, "9223372036854775807", datetime.timedelta(10675199, 10085, 477580)),
            (12, "0", utc),
            (12, "36000000000|CET", datetime.timezone(datetime.timedelta(hours=1), "CET")),
            (13, "12345678-9abc-def0-1234-56789abcdef0", uuid.UUID("12345678-9abc-def0-1234-56789abcdef0")),
            (14, "65", "A"), (14, "233", "\u00e9"),
        ]
        for row, text, expected in cases:
            with self.subTest(row=row, text=text):
                value = write(row, text)
                self.assertEqual(value, expected)
                self.assertIs(type(value), type(expected))
                if isinstance(expected, datetime.datetime):
                    self.assertEqual(value.utcoffset(), expected.utcoffset())
                if isinstance(expected, decimal.Decimal):
                    self.assertEqual(value.as_tuple(), expected.as_tuple())
                if isinstance(expected, datetime.timezone):
                    self.assertEqual(str(value), str(expected))

    def test_failures_leave_the_interpreters_exception(self):
        with self.assertRaises(ValueError):  # an offset of a full day
            write(12, "864000000000")
        with self.assertRaises(ValueError):
            write(10, "0,-864000000000")
        with self.assertRaises(ValueError):  # a Local DateTime's offset
            write(9, "%d,864000000000" % ctypes.c_int64(2 << 62).value)

    def test_managed_values_become_python_values(self):
        values = _managed_values()
        expected = [
            True, 200, -7, -2 ** 31, 2 ** 32 - 1, -2 ** 63, 2 ** 64 - 1, 2.5, decimal.Decimal("-1.5"),
            datetime.datetime(2020, 1, 1, 12, 0, 0, 1, tzinfo=datetime.timezone.utc),
            datetime.datetime(2020, 1, 1, 12, 0),
            datetime.datetime(2020, 1, 1, 12, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=2))),
            datetime.timedelta(microseconds=-1), uuid.UUID("12345678-9abc-def0-1234-56789abcdef0"), "A", "text",
        ]
        self.assertEqual(values, expected)
        self.assertEqual([type(v) for v in values], [type(v) for v in expected])
        self.assertIsNone(values[10].tzinfo)
        self.assertEqual(sys.getrefcount(values), 2)


# ---------------------------------------------------------------------------------------
# Buffer table
# ---------------------------------------------------------------------------------------
class BufferRows(HandleAccounting, Checks):
    def acquire(self, value):
        """(code, acquired, text, error, view); row 2 must have zeroed the memory."""
        view = _ptr()
        o = _run(_acquire, value, ctypes.byref(view), ints=3)
        zeroed, code, acquired = o.code
        self.assertEqual(zeroed, 1)
        self.addCleanup(_release, view, acquired)  # a failing test must not keep a buffer
        return code, acquired, o.text, o.error, view

    def test_size_is_that_of_py_buffer(self):
        self.assertEqual(_buffer_size(), 80)

    def test_buffer_is_held_until_released(self):
        data = bytearray(b"abc")
        code, acquired, text, error, view = self.acquire(data)
        self.assertEqual((code, acquired, text, error), (1, 1, "3|616263", None))
        with self.assertRaises(BufferError):  # exported: the bytearray cannot be resized
            data.append(1)
        self.doCleanups()  # releases through row 4
        data.append(100)
        self.assertEqual(data, b"abcd")
        self.assertEqual(sys.getrefcount(data), 2)

    def test_failures(self):
        # Acquired, then refused: the buffer must be released all the same. An anonymous
        # mapping is one byte too long without touching its memory.
        try:
            big = mmap.mmap(-1, 2 ** 31)
        except (OSError, OverflowError, MemoryError):
            self.skipTest("no room for a 2 GiB mapping")
        self.addCleanup(big.close)
        code, acquired, text, error, view = self.acquire(big)
        self.assertEqual((code, acquired), (0, 1))
        self.assertEqual((type(error), str(error)), (BufferError, "buffer is too long"))
        with self.assertRaises(BufferError):  # still exported
            big.close()
        self.doCleanups()
        self.assertTrue(big.closed)
        # Not acquired: the record's stale flag is reset, nothing is to be released.
        for value in (5, memoryview(bytearray(b"abcdef"))[::2]):
            with self.subTest(value=type(value).__name__):
                code, acquired, text, error, view = self.acquire(value)
                self.assertEqual((code, acquired), (0, 0))
                self.assertEqual((type(error), str(error)), (BufferError, "can't get internal buffer"))


# ---------------------------------------------------------------------------------------
# Iterator table
# ---------------------------------------------------------------------------------------
def iterate(iterator):
    """(code, items delivered, readings or None, error)."""
    o = _run(_iterate, iterator, ints=2)
    return o.code + (o.text, o.error)


class IteratorRow(HandleAccounting, Checks):
    def test_items_to_the_end(self):
        items = [1, "a", None, 2.5, [7]]
        code, count, text, error = iterate(iter(items))
        self.assertEqual((code, count, error), (1, 5, None))
        self.assertEqual(text, "6|System.Int64:1 ; 3|System.String:a ; 0|null ; 7|System.Double:2.5 ; "
                               "15|System.Collections.Generic.List`1:[System.Int64:7]")
        self.assertRefcountStable(items[4], lambda: iterate(iter(items)))
        self.assertEqual(iterate(iter([])), (1, 0, "", None))

    def test_errors(self):
        def failing():
            yield 1
            raise ValueError("boom")

        code, count, _, error = iterate(failing())
        self.assertEqual((code, count, type(error), str(error)), (2, 1, ValueError, "boom"))
        # An item that cannot be classified is released and reported as 2.
        odd = object()
        code, count, _, error = iterate(iter([1, odd]))
        self.assertEqual((code, count, type(error), str(error)), (2, 1, TypeError, "unknown variant type"))
        self.assertRefcountStable(odd, lambda: iterate(iter([odd])))
        # Not an iterator at all.
        code, count, _, error = iterate([1])
        self.assertEqual((code, count, type(error)), (2, 0, TypeError))


# ---------------------------------------------------------------------------------------
# Untyped-collection table
# ---------------------------------------------------------------------------------------
def ucol_length(row, obj):
    result = _long(-99)
    error = None
    try:
        _ucol_length(row, obj, ctypes.byref(result))
    except Exception as e:
        error = e.with_traceback(None)
    return Outcome(result.value, None, error)


class UntypedCollectionRows(HandleAccounting, Checks):
    def test_lengths(self):
        over = "the value of 'length' (2147483648) is out of the INT32 range"
        cases = [
            (1, [1, 2, 3], 3, None), (2, [1, 2, 3], 3, None), (5, (1, 2), 2, None),
            (6, "abc", 3, None), (8, {1: 2}, 1, None), (8, Sized(2 ** 31 - 1), 2 ** 31 - 1, None),
            (6, Sized(2 ** 31), 2 ** 31, None),
            (1, (1,), -1, SystemError), (2, (1,), -1, SystemError),
            (8, 5, -1, TypeError), (5, {}, -1, TypeError),
        ]
        for row, obj, length, error in cases:
            with self.subTest(row=row, obj=type(obj).__name__):
                self.assertOutcome(ucol_length(row, obj), length, error=error)
        for row in (5, 8):
            with self.subTest(row=row, length=2 ** 31):
                self.assertOutcome(ucol_length(row, Sized(2 ** 31)), -1, error=OverflowError, message=over)

    def test_remove_at_and_clear(self):
        l = [1, 2, 3, 4]
        self.assertOutcome(_run(_ucol_change, 3, l, 1, text=False), 0)
        self.assertOutcome(_run(_ucol_change, 3, l, -1, text=False), 0)  # list.pop counts from the end
        self.assertEqual(l, [1, 3])
        self.assertOutcome(_run(_ucol_change, 3, l, 5, text=False), -2, error=IndexError,
                           message="pop index out of range")
        self.assertOutcome(_run(_ucol_change, 3, (1,), 0, text=False), -1, error=AttributeError)
        d = {1: 2}
        for target in (l, d):
            self.assertOutcome(_run(_ucol_change, 4, target, 0, text=False), 0)
        self.assertEqual((l, d), ([], {}))
        self.assertOutcome(_run(_ucol_change, 4, (1,), 0, text=False), -1, error=AttributeError)
        popped = object()
        self.assertRefcountStable(popped, lambda: _run(_ucol_change, 3, [popped], 0, text=False))

    def test_get_enumerator(self):
        it = _ucol_iterator([1, "b"])
        self.assertEqual(iterate(it), (1, 2, "6|System.Int64:1 ; 3|System.String:b", None))
        self.assertEqual(sys.getrefcount(it), 2)

        class NotIterating(object):
            def __iter__(self):
                return 5

        for obj in (5, NotIterating()):
            with self.subTest(obj=type(obj).__name__):
                with self.assertRaises(TypeError):
                    _ucol_iterator(obj)

    def test_fast_lists(self):
        for count, wide in [(5, 0), (3, 1), (1000, 0)]:
            with self.subTest(count=count, wide=wide):
                null_array = _int(-1)
                l = _build_list(count, wide, ctypes.byref(null_array))
                self.assertEqual(l, [10 * i for i in range(count)])
                self.assertEqual((null_array.value, sys.getrefcount(l)), (0, 2))
        for wide in (0, 1):
            with self.subTest(count=0, wide=wide):
                null_array = _int(-1)
                self.assertEqual(_build_list(0, wide, ctypes.byref(null_array)), [])
                self.assertEqual(null_array.value, 1)  # the list, not the array, tells success
        with self.assertRaises(SystemError):  # the interpreter refuses a negative size
            _build_list(-1, 0, ctypes.byref(_int()))

    def test_unicode_units(self):
        class Text(str):
            pass

        for s, count in [("abc", 3), ("", 0), ("a\U0001f600", 3), (Text("xy"), 2), ("\u00e9\u0101", 2)]:
            with self.subTest(s=s):
                o = _run(_unicode_units, s, ints=2)
                self.assertEqual((o.code, o.text, o.error), ((1, count), s, None))
                self.assertRefcountStable(s, lambda: _run(_unicode_units, s, ints=2))
        o = _run(_unicode_units, 5, ints=2)
        self.assertEqual((o.code[0], type(o.error), str(o.error)), (0, TypeError, "can't build Char from 'int'"))


# ---------------------------------------------------------------------------------------
# List table
# ---------------------------------------------------------------------------------------
class ListRows(HandleAccounting, Checks):
    def test_get_item(self):
        l = [1, "a", None, decimal.Decimal("2.50")]
        for index, text in [(0, "6|System.Int64:1"), (1, "3|System.String:a"), (2, "0|null"),
                            (3, "8|System.Decimal:2.50")]:
            with self.subTest(index=index):
                self.assertOutcome(_run(_list_get, l, index), 0, text)
        # Out of range, also -1: the list row does not count from the end.
        for index in (4, -1, 2 ** 31 - 1, -2 ** 31):
            with self.subTest(index=index):
                self.assertOutcome(_run(_list_get, l, index), -2, error=IndexError, message="list index out of range")
        self.assertOutcome(_run(_list_get, (1,), 0), -1, error=SystemError)
        self.assertOutcome(_run(_list_get, [object()], 0), -1, error=TypeError, message="unknown variant type")
        self.assertRefcountStable(l[3], lambda: _run(_list_get, l, 3))

    def test_get_item_holds_the_item_while_it_is_classified(self):
        victim = []

        class Sneaky(object):
            @property
            def __class__(self):  # read by the instance checks of the classification
                del victim[:]
                return decimal.Decimal

        victim.append(Sneaky())
        self.assertOutcome(_run(_list_get, victim, 0), -1, error=RuntimeError,
                           message="list changed while its item was read")

    def test_get_item_of_a_wrapper_gives_its_handle(self):
        w = ts.make(ts.LIST_OF_VALUES)
        self.assertOutcome(_run(_list_get, [w], 0), 0,
                           "1|System.Collections.Generic.List`1:[System.Int64:1, System.Int64:2, System.Int64:3]")

    def test_changes(self):
        l = [1, 2]
        self.assertOutcome(list_op(SET, l, 1, value=7), 0)
        self.assertOutcome(list_op(SET, l, 2, value=8), -2, error=IndexError,
                           message="list assignment index out of range")
        self.assertOutcome(list_op(SET, l, -1, value=8), -2, error=IndexError)
        self.assertOutcome(list_op(ADD, l, value=3), 3)
        self.assertOutcome(list_op(INSERT, l, 100, value=4), 0)   # clamped to the end
        self.assertOutcome(list_op(INSERT, l, -100, value=0), 0)  # clamped to the front
        self.assertOutcome(list_op(INSERT, l, 1, value=9), 0)
        self.assertEqual(l, [0, 9, 1, 7, 3, 4])
        self.assertOutcome(list_op(REMOVE, l, value=9), 0)
        self.assertOutcome(list_op(REMOVE, l, value=9), -1, error=ValueError)
        self.assertEqual(l, [0, 1, 7, 3, 4])
        for row, bad in [(SET, (1,)), (ADD, (1,)), (INSERT, (1,))]:
            with self.subTest(row=row):
                self.assertOutcome(list_op(row, bad, 0, value=1), -1, error=SystemError)

    def test_searches(self):
        l = [1, "a", 3]
        self.assertOutcome(list_op(CONTAINS, l, value=3), 1)
        self.assertOutcome(list_op(CONTAINS, l, value=4), 0)
        self.assertOutcome(list_op(INDEX_OF, l, value=3), 2)
        self.assertOutcome(list_op(INDEX_OF, l, value=4), -1)
        self.assertOutcome(list_op(INDEX_OF, l, item="a"), 1)
        odd = Raises()
        self.assertOutcome(list_op(CONTAINS, l, item=odd), -1, error=Refused, message="no comparison")
        self.assertOutcome(list_op(INDEX_OF, l, item=odd), -2, error=Refused, message="no comparison")
        self.assertOutcome(list_op(REMOVE, l, item=odd), -1, error=Refused, message="no comparison")

        class Far(list):
            def index(self, value):
                return 2 ** 31

        class Odd(list):
            def index(self, value):
                return "x"

        self.assertOutcome(list_op(INDEX_OF, Far(), value=1), -2, error=OverflowError,
                           message="the index (2147483648) is out of the INT32 range")
        self.assertOutcome(list_op(CONTAINS, Far(), value=1), 1)
        self.assertOutcome(list_op(INDEX_OF, Odd(), value=1), -2, error=TypeError)

    def test_items_handed_in_are_consumed(self):
        item = object()
        l = []
        for row in (REMOVE, CONTAINS, INDEX_OF):  # absent: refused, found nothing
            with self.subTest(row=row):
                self.assertRefcountStable(item, lambda: list_op(row, l, item=item))
        self.assertRefcountStable(item, lambda: list_op(SET, l, 5, item=item))  # failing set
        before = sys.getrefcount(item)
        list_op(ADD, l, item=item)
        list_op(INSERT, l, 0, item=item)
        list_op(SET, l, 1, item=item)
        self.assertEqual(sys.getrefcount(item), before + 2)  # held by the list only
        for row in (CONTAINS, INDEX_OF):  # present
            with self.subTest(row=row, present=True):
                self.assertRefcountStable(item, lambda: list_op(row, l, item=item))
        self.assertOutcome(list_op(REMOVE, l, item=item), 0)
        self.assertEqual(sys.getrefcount(item), before + 1)
        del l[:]
        self.assertEqual(sys.getrefcount(item), before)

    def test_wrap_managed_list(self):
        w = _wrap_list(3)
        self.assertIs(type(w), ts.IListWrapper)
        self.assertEqual(w[:], [0, 1, 2])
        self.assertIsNone(_wrap_list(-1))


# ---------------------------------------------------------------------------------------
# Sequence table
# ---------------------------------------------------------------------------------------
class SequenceRows(HandleAccounting, Checks):
    def test_get_item(self):
        t = (1, "a", [2])
        for index, text in [(0, "6|System.Int64:1"), (1, "3|System.String:a"),
                            (-1, "15|System.Collections.Generic.List`1:[System.Int64:2]")]:
            with self.subTest(index=index):
                self.assertOutcome(_run(_seq_get, t, index), 0, text)
        self.assertOutcome(_run(_seq_get, t, 3), -2, error=IndexError, message="tuple index out of range")
        self.assertOutcome(_run(_seq_get, Sized(1), 1), -2, error=IndexError, message="sized index out of range")
        self.assertOutcome(_run(_seq_get, 5, 0), -1, error=TypeError)
        odd = object()
        self.assertOutcome(_run(_seq_get, (odd,), 0), -1, error=TypeError, message="unknown variant type")
        for item in (odd, t[2]):
            self.assertRefcountStable(item, lambda: _run(_seq_get, (item,), 0))

    def test_wrapper_items_are_not_leaked(self):
        w = ts.make(ts.LIST_OF_VALUES)
        seq = (w,)
        reading = "1|System.Collections.Generic.List`1:[System.Int64:1, System.Int64:2, System.Int64:3]"
        self.assertOutcome(_run(_seq_get, seq, 0), 0, reading)
        self.assertRefcountStable(w, lambda: _run(_seq_get, seq, 0))

    def test_fresh_wrapper_stays_alive_until_the_next_call(self):
        class Fresh(object):
            """Makes a new wrapper, with a new managed handle, on every access."""

            def __len__(self):
                return 1

            def __getitem__(self, i):
                if i != 0:
                    raise IndexError(i)
                return ts.make(ts.LIST_OF_VALUES)

        live = lambda: _svprobe.handle_counts()[0]
        start = live()
        reading = "1|System.Collections.Generic.List`1:[System.Int64:1, System.Int64:2, System.Int64:3]"
        for _ in range(3):
            # .NET could read the handle: the wrapper was kept alive for it.
            self.assertOutcome(_run(_seq_get, Fresh(), 0), 0, reading)
            self.assertEqual(live(), start + 1)
        self.assertOutcome(_run(_seq_get, (1,), 0), 0, "6|System.Int64:1")
        self.assertEqual(live(), start)

    def test_contains(self):
        t = (1, "a", 3)
        for value, found in [(3, 1), (4, 0)]:
            self.assertOutcome(seq_op(SEQ_CONTAINS, t, value=value), found)
        self.assertOutcome(seq_op(SEQ_CONTAINS, (), value=1), 0)
        self.assertOutcome(seq_op(SEQ_CONTAINS, t, item="a"), 1)
        self.assertOutcome(seq_op(SEQ_CONTAINS, t, item=Raises()), -1, error=Refused, message="no comparison")
        self.assertOutcome(seq_op(SEQ_CONTAINS, 5, value=1), -1, error=TypeError)

        class Short(Sized):
            def __getitem__(self, i):
                raise IndexError("gone")

        self.assertOutcome(seq_op(SEQ_CONTAINS, Short(2), value=1), -1, error=IndexError, message="gone")

        # The length is read anew before every step: a sequence that shrinks while it is
        # scanned is seen as it is now.
        class Shrinking(object):
            def __eq__(self, other):
                del scanned[-1]
                return False

            __hash__ = object.__hash__

        scanned = [Shrinking(), Shrinking(), 5]
        self.assertOutcome(seq_op(SEQ_CONTAINS, scanned, value=5), 0)
        self.assertEqual(len(scanned), 1)

    def test_index_of(self):
        t = (1, 2, 3)
        self.assertOutcome(seq_op(SEQ_INDEX_OF, (), value=1), -1)
        self.assertOutcome(seq_op(SEQ_INDEX_OF, t, value=2), 1)
        self.assertOutcome(seq_op(SEQ_INDEX_OF, t, value=9), -1)
        self.assertOutcome(seq_op(SEQ_INDEX_OF, Sized(2 ** 40, 7), value=7), 0)
        self.assertOutcome(seq_op(SEQ_INDEX_OF, t, item=Raises()), -2, error=Refused, message="no comparison")
        self.assertOutcome(seq_op(SEQ_INDEX_OF, 5, value=1), -2, error=TypeError)

        class Short(Sized):
            def __getitem__(self, i):
                raise IndexError("gone")

        self.assertOutcome(seq_op(SEQ_INDEX_OF, Short(2), value=1), -2, error=IndexError, message="gone")

    def test_items_handed_in_are_consumed(self):
        item = object()
        for row in (SEQ_CONTAINS, SEQ_INDEX_OF):
            for seq in [(), (1, item), (1, 2)]:
                with self.subTest(row=row, seq=len(seq)):
                    self.assertRefcountStable(item, lambda: seq_op(row, seq, item=item))


# ---------------------------------------------------------------------------------------
# Whole collections, as the managed side reads a collection argument
# ---------------------------------------------------------------------------------------
class WholeCollections(HandleAccounting, Checks):
    VALUES = [
        (1, "6|System.Int64:1"),
        ("two", "3|System.String:two"),
        (None, "0|null"),
        (True, "5|System.Boolean:True"),
        (2 ** 64 - 1, "6|System.UInt64:18446744073709551615"),
        (2.5, "7|System.Double:2.5"),
        (b"\x00\xff", "4|System.Byte[]:00ff"),
        (memoryview(b"xyz")[1:], "4|System.Byte[]:797a"),
        (decimal.Decimal("1.50"), "8|System.Decimal:1.50"),
        (decimal.Decimal("-0.001").as_tuple(), "9|System.Decimal:-0.001"),
        (datetime.datetime(2024, 2, 29, 13, 14, 15, 16),
         "10|System.DateTime:2024-02-29T13:14:15.0000160 Unspecified"),
        (datetime.datetime(2024, 2, 29, 13, 14, tzinfo=datetime.timezone(datetime.timedelta(hours=-5))),
         "10|System.DateTimeOffset:2024-02-29T13:14:00.0000000-05:00"),
        (datetime.date(2024, 2, 29), "11|System.DateTime:2024-02-29T00:00:00.0000000 Unspecified"),
        (datetime.time(1, 2), "12|System.DateTime:0001-01-01T01:02:00.0000000 Unspecified"),
        (datetime.timedelta(days=1, seconds=2), "13|System.TimeSpan:1.00:00:02"),
        (uuid.UUID(int=5), "14|System.Guid:00000000-0000-0000-0000-000000000005"),
        ([1, [2]], "15|System.Collections.Generic.List`1:[System.Int64:1, System.Collections.Generic.List`1:"
                   "[System.Int64:2]]"),
        ((3, "c"), "16|System.Object[]:[System.Int64:3, System.String:c]"),
    ]

    def test_every_kind_is_read_by_dotnet(self):
        values = [v for v, _ in self.VALUES]
        expected = " ; ".join(r for _, r in self.VALUES)
        for how, obj in [(BY_LIST, values), (BY_SEQUENCE, tuple(values)), (BY_SEQUENCE, values),
                         (BY_ITERATOR, values), (BY_ITERATOR, iter(tuple(values)))]:
            with self.subTest(how=how, obj=type(obj).__name__):
                self.assertOutcome(read_all(how, obj), 0, expected)
        for value in values:
            self.assertRefcountStable(value, lambda: read_all(BY_SEQUENCE, (value,)), times=5)

    def test_failures(self):
        looped = [1]
        looped.append(looped)
        o = read_all(BY_LIST, looped)
        self.assertEqual((type(o.error), str(o.error)), (RuntimeError, "Proxy error(System.InvalidOperationException): "
                                                                       "Lists and tuples are nested too deeply to be read."))
        self.assertOutcome(read_all(BY_SEQUENCE, (1, object())), -1, error=TypeError, message="unknown variant type")
        self.assertOutcome(read_all(BY_ITERATOR, 5), -1, error=TypeError)
        self.assertOutcome(read_all(BY_LIST, [2 ** 64]), -99, error=TypeError,
                           message="can't build integer value from 'int'")


if __name__ == "__main__":
    unittest.main()
