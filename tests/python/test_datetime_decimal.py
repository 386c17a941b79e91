"""Date, time, duration and decimal converters, checked against .NET itself: the records
the converters fill are handed to managed probes (Orlask.Bindery.Interop.ValueProbes) that
answer .NET's own text of the value, and records that .NET builds from a parsed text are
converted back and compared with the Python value of the same text."""
import ctypes

from support import PyStringArg, managed_probe
import datetime as dt
import decimal
import random
import unittest

import orlask.sheetvellum as sv

D = decimal.Decimal
DecimalTuple = decimal.DecimalTuple
UTC = dt.timezone.utc
TICKS_PER_DAY = 864000000000
MAX_TICKS = 3155378975999999999

Words2 = ctypes.c_int64 * 2
Words4 = ctypes.c_uint32 * 4

_lib = ctypes.PyDLL(sv.__file__)


def _native(name, restype, *argtypes):
    fn = getattr(_lib, name)
    fn.restype, fn.argtypes = restype, argtypes
    return fn


_P = ctypes.py_object
_I64P = ctypes.POINTER(ctypes.c_int64)
_U32P = ctypes.POINTER(ctypes.c_uint32)
_str_view = _native("fn_conv_py_string_to_clr_string", ctypes.c_int, _P, ctypes.POINTER(PyStringArg))
_vers_datetime = _native("fn_conv_py_datetime_to_clr_vers_datetime", ctypes.c_int, _P, _I64P)
_vers_time = _native("fn_conv_py_time_to_clr_vers_datetime", ctypes.c_int, _P, _I64P)
_date = _native("fn_conv_py_date_to_clr_datetime", ctypes.c_int, _P, _I64P)
_any_datetime = _native("fn_conv_py_datetime_to_clr_datetime", ctypes.c_int, _P, _I64P)
_datetime_ex = _native("fn_conv_py_datetime_ex_to_clr_datetime", ctypes.c_int, _P, _I64P)
_time_dt = _native("fn_conv_py_time_to_clr_datetime", ctypes.c_int, _P, _I64P)
_any_offset = _native("fn_conv_py_datetime_to_clr_datetimeoffset", ctypes.c_int, _P, _I64P)
_datetime_ex_offset = _native("fn_conv_py_datetime_ex_to_clr_datetimeoffset", ctypes.c_int, _P, _I64P)
_time_offset = _native("fn_conv_py_time_to_clr_datetimeoffset", ctypes.c_int, _P, _I64P)
_span_value = _native("fn_conv_py_datetimedelta_to_clr_timespan_value", ctypes.c_int, _P, _I64P)
_span = _native("fn_conv_py_datetimedelta_to_clr_timespan", ctypes.c_int, _P, _I64P)
_to_datetime = _native("fn_conv_clr_datetime_to_py_datetime", _P, _I64P)
_to_datetimeoffset = _native("fn_conv_clr_datetimeoffset_to_py_datetime", _P, _I64P)
_to_timedelta = _native("fn_conv_clr_timespan_to_py_datetimedelta", _P, ctypes.c_int64)
_to_timezone_raw = _native("fn_conv_clr_timezone_to_py_timezone", _P, ctypes.c_char_p, ctypes.c_int32,
                           ctypes.c_int64)


def _to_timezone(name, length, offset):
    """The timezone row body with `name` as UTF-16 code units (None for a null pointer)."""
    units = None if name is None else name.encode("utf-16-le") + b"\0\0"
    return _to_timezone_raw(units, length, offset)
_decimal_any = _native("fn_conv_py_decimal_to_clr_decimal", ctypes.c_int, _P, _U32P)
_decimal_tuple = _native("fn_conv_py_decimal_tuple_to_clr_decimal", ctypes.c_int, _P, _U32P)
_to_decimal = _native("fn_conv_clr_decimal_to_py_decimal", _P, _U32P)

_probes = {}


def _probe(method, *argtypes):
    """A ValueProbes entry point, called with the interpreter lock held; the error it
    reports is raised."""
    if method not in _probes:
        _probes[method] = managed_probe("ValueProbes", method, ctypes.c_int, *argtypes)
    return _probes[method]


_decref = ctypes.pythonapi.Py_DecRef
_decref.argtypes, _decref.restype = [ctypes.c_void_p], None


def _text_probe(method, argtype, value):
    out = ctypes.c_void_p()
    if _probe(method, argtype, ctypes.POINTER(ctypes.c_void_p))(value, ctypes.byref(out)) != 1:
        raise AssertionError("%s failed without an error" % method)
    text = ctypes.cast(out.value, ctypes.py_object).value
    _decref(out.value)
    return text


def _parse_probe(method, text, out, *ints):
    """Lets .NET parse `text` (with extra int arguments) and write into the ctypes `out`."""
    view = PyStringArg()
    _str_view(text, ctypes.byref(view))
    argtypes = (ctypes.POINTER(PyStringArg),) + (ctypes.c_int,) * len(ints) + (ctypes.c_void_p,)
    if _probe(method, *argtypes)(ctypes.byref(view), *(ints + (ctypes.addressof(out),))) != 1:
        raise AssertionError("%s failed without an error" % method)
    return out


# ---- .NET's answers --------------------------------------------------------------------

def net_datetime_text(word):
    return _text_probe("DateTimeText", ctypes.c_int64, word)


def net_offset_text(words):
    return _text_probe("DateTimeOffsetText", ctypes.POINTER(ctypes.c_int64), words)


def net_timespan_text(ticks):
    return _text_probe("TimeSpanText", ctypes.c_int64, ticks)


def net_decimal_text(words):
    return _text_probe("DecimalText", ctypes.POINTER(ctypes.c_uint32), words)


def net_datetime_word(text, kind):
    return _parse_probe("ParseDateTime", text, ctypes.c_int64(), kind).value


def net_offset_words(text):
    return list(_parse_probe("ParseDateTimeOffset", text, Words2()))


def net_timespan_ticks(text):
    return _parse_probe("ParseTimeSpan", text, ctypes.c_int64()).value


def net_decimal_words(text):
    return list(_parse_probe("ParseDecimal", text, Words4()))


# ---- The module's converters -----------------------------------------------------------

def words2(fn, value):
    """(result, [word 0, word 1]) with the words preset to a marker."""
    words = Words2(-7, -7)
    return fn(value, words), list(words)


def word1(fn, value):
    out = ctypes.c_int64(-7)
    rc = fn(value, ctypes.byref(out))
    return rc, out.value


def to_managed_decimal(value, fn=_decimal_any):
    words = Words4(0xdead, 0xdead, 0xdead, 0xdead)
    if fn(value, words) != 1:
        raise AssertionError("converter failed without an error")
    return list(words)


def to_python_datetime(word, offset=0):
    return _to_datetime(Words2(word, offset))


def to_python_decimal(words):
    return _to_decimal(Words4(*words))


# ---- Python-side formatting of the texts .NET answers ----------------------------------

def o_text(value):
    """.NET's round-trip ("o") text of the wall-clock fields (seven fraction digits)."""
    return "%04d-%02d-%02dT%02d:%02d:%02d.%07d" % (
        value.year, value.month, value.day, value.hour, value.minute, value.second,
        value.microsecond * 10)


def offset_text(delta):
    minutes = int(delta.total_seconds()) // 60
    sign = "-" if minutes < 0 else "+"
    return "%s%02d:%02d" % (sign, abs(minutes) // 60, abs(minutes) % 60)


def c_text(delta):
    """.NET's constant ("c") text of a timedelta: [-][d.]hh:mm:ss[.fffffff]."""
    total = delta.days * 86400000000 + delta.seconds * 1000000 + delta.microseconds
    sign = "-" if total < 0 else ""
    total = abs(total)
    days, rest = divmod(total, 86400000000)
    seconds, micro = divmod(rest, 1000000)
    text = "%s%s%02d:%02d:%02d" % (sign, "%d." % days if days else "", seconds // 3600,
                                   seconds // 60 % 60, seconds % 60)
    return text + (".%07d" % (micro * 10) if micro else "")


def tp_name(value):
    """The type name the interpreter's '%s' of tp_name shows (qualified for C types)."""
    kind = type(value)
    return kind.__name__ if kind.__module__ == "builtins" else kind.__module__ + "." + kind.__name__


def tz(hours=0, minutes=0):
    return dt.timezone(dt.timedelta(hours=hours, minutes=minutes))


class OffsetOverride(dt.datetime):
    """A datetime whose utcoffset() itself is overridden (the interpreter checks only what
    a tzinfo returns)."""
    result = None

    def utcoffset(self):
        if isinstance(self.result, Exception):
            raise self.result
        return self.result


def override(result, *fields):
    value = OffsetOverride(*fields, tzinfo=UTC)
    value.result = result
    return value


class NoOffset(dt.tzinfo):
    def utcoffset(self, value):
        return None


# =======================================================================================
# Dates and times, Python -> .NET
# =======================================================================================

NAIVE_DATETIMES = [
    dt.datetime(1, 1, 1),
    dt.datetime(1, 12, 31, 23, 59, 59, 999999),
    dt.datetime(4, 2, 29),
    dt.datetime(100, 3, 1),
    dt.datetime(400, 12, 31, 12),
    dt.datetime(1600, 2, 29, 1, 2, 3, 4),
    dt.datetime(1900, 2, 28, 23, 59),
    dt.datetime(1900, 3, 1),
    dt.datetime(2000, 2, 29, 6, 30, 15, 500000),
    dt.datetime(2000, 12, 31),
    dt.datetime(2024, 7, 15, 13, 45, 1, 123456),
    dt.datetime(9999, 12, 31, 23, 59, 59, 999999),
]


class DateTimeToManagedTest(unittest.TestCase):
    def test_naive_datetimes_are_the_wall_clock_ticks_net_reads(self):
        for value in NAIVE_DATETIMES:
            with self.subTest(value=value):
                rc, words = words2(_vers_datetime, value)
                self.assertEqual(rc, 1)
                self.assertEqual(words[1], -7)  # the offset word is left alone
                self.assertEqual(net_datetime_text(words[0]), "Unspecified " + o_text(value))
                self.assertEqual(words[0], net_datetime_word(value.isoformat(), 0))

    def test_extreme_words(self):
        self.assertEqual(words2(_vers_datetime, dt.datetime(1, 1, 1))[1][0], 0)
        self.assertEqual(words2(_vers_datetime, dt.datetime.max), (1, [3155378975999999990, -7]))

    def test_aware_datetimes_are_a_datetimeoffset_of_the_wall_clock(self):
        self.assertEqual(words2(_vers_datetime, dt.datetime(2020, 1, 1, 12, 0, tzinfo=tz(2))),
                         (2, [637134768000000000, 72000000000]))
        cases = [
            dt.datetime(2020, 1, 1, 12, 0, tzinfo=UTC),
            dt.datetime(2021, 6, 30, 23, 59, 59, 999999, tzinfo=tz(-5, -30)),
            dt.datetime(2021, 6, 30, 1, 2, 3, tzinfo=tz(5, 45)),
            dt.datetime(1, 1, 1, 0, 0, tzinfo=tz(-14)),
            dt.datetime(9999, 12, 31, 23, 59, tzinfo=tz(14)),
        ]
        for value in cases:
            with self.subTest(value=value):
                rc, words = words2(_vers_datetime, value)
                self.assertEqual(rc, 2)
                self.assertEqual(net_offset_text(Words2(*words)),
                                 o_text(value) + offset_text(value.utcoffset()))
                self.assertEqual(words, net_offset_words(value.isoformat()))

    def test_tzinfo_without_offset_is_naive(self):
        value = dt.datetime(2020, 5, 6, 7, 8, 9, tzinfo=NoOffset())
        self.assertEqual(words2(_vers_datetime, value), words2(_vers_datetime, value.replace(tzinfo=None)))

    def test_fold_is_ignored(self):
        value = dt.datetime(2021, 10, 31, 2, 30)
        self.assertEqual(words2(_vers_datetime, value.replace(fold=1)), words2(_vers_datetime, value))

    def test_utcoffset_failures(self):
        cases = [
            (override(5, 2020, 1, 1), TypeError, "instance utcoffset() return wrong value"),
            (override(dt.timedelta.max, 2020, 1, 1), OverflowError, "value too large or too small utc offset"),
            (override(KeyError("inside utcoffset"), 2020, 1, 1), KeyError, "'inside utcoffset'"),
        ]
        for value, error, text in cases:
            with self.subTest(error=error):
                with self.assertRaises(error) as cm:
                    _vers_datetime(value, Words2())
                self.assertEqual(str(cm.exception), text)

    def test_an_offset_beyond_a_day_still_crosses(self):
        # Only .NET decides whether it can hold the offset.
        value = override(dt.timedelta(days=3), 2020, 1, 1)
        self.assertEqual(words2(_vers_datetime, value), (2, [637134336000000000, 3 * TICKS_PER_DAY]))
        with self.assertRaisesRegex(RuntimeError, "ArgumentOutOfRangeException"):
            net_offset_text(Words2(637134336000000000, 3 * TICKS_PER_DAY))

    def test_dates_are_midnight(self):
        for value in (dt.date(1, 1, 1), dt.date(2000, 2, 29), dt.date(9999, 12, 31)):
            with self.subTest(value=value):
                rc, word = word1(_date, value)
                self.assertEqual(rc, 1)
                self.assertEqual(net_datetime_text(word), "Unspecified " + o_text(dt.datetime.combine(value, dt.time())))
        # A datetime is a date: only its date counts.
        self.assertEqual(word1(_date, dt.datetime(2000, 1, 2, 3, 4)), word1(_date, dt.date(2000, 1, 2)))

    def test_times_lie_on_the_first_day(self):
        rc, words = words2(_vers_time, dt.time(23, 59, 59, 999999))
        self.assertEqual((rc, words[0]), (1, TICKS_PER_DAY - 10))
        self.assertEqual(net_datetime_text(words[0]), "Unspecified 0001-01-01T23:59:59.9999990")
        self.assertEqual(words2(_vers_time, dt.time(1, 30, tzinfo=tz(-3, -30))),
                         (2, [54000000000, -126000000000]))

    def test_rows_refuse_other_types(self):
        for fn, value in ((_vers_datetime, dt.date(2000, 1, 1)), (_vers_time, dt.datetime(2000, 1, 1)),
                          (_date, dt.time(1)), (_vers_datetime, "2000-01-01")):
            with self.subTest(fn=fn.__name__, value=value):
                with self.assertRaises(TypeError) as cm:
                    fn(value, Words2())
                self.assertEqual(str(cm.exception), "can't build DateTime from '%s'" % tp_name(value))


class DateTimeConvertersTest(unittest.TestCase):
    """The "O&" converters: aware values become UTC DateTimes or DateTimeOffsets."""

    def test_datetime_converter_by_type(self):
        cases = [
            (dt.datetime(2020, 1, 1, 12, 0), "Unspecified 2020-01-01T12:00:00.0000000"),
            (dt.datetime(2020, 1, 1, 1, 0, tzinfo=tz(2)), "Utc 2019-12-31T23:00:00.0000000Z"),
            (dt.datetime(9999, 12, 31, 20, 0, tzinfo=tz(-3)), "Utc 9999-12-31T23:00:00.0000000Z"),
            (dt.date(2020, 2, 29), "Unspecified 2020-02-29T00:00:00.0000000"),
            (dt.time(13, 14, 15, 16), "Unspecified 0001-01-01T13:14:15.0000160"),
            (dt.time(1, 0, tzinfo=tz(2)), "Utc 0001-01-01T23:00:00.0000000Z"),
            (dt.time(22, 0, tzinfo=tz(-3)), "Utc 0001-01-01T01:00:00.0000000Z"),
            (dt.time(12, 0, tzinfo=UTC), "Utc 0001-01-01T12:00:00.0000000Z"),
        ]
        for value, expected in cases:
            with self.subTest(value=value):
                rc, word = word1(_any_datetime, value)
                self.assertEqual(rc, 1)
                self.assertEqual(net_datetime_text(word), expected)

    def test_utc_instant_out_of_range(self):
        for value in (dt.datetime(1, 1, 1, 0, 59, tzinfo=tz(1)), dt.datetime(9999, 12, 31, 23, tzinfo=tz(-1, -1)),
                      # an override far beyond the DateTime range must not wrap around
                      override(dt.timedelta(days=-10000000), 9999, 12, 31),
                      override(dt.timedelta(days=10000000), 1, 1, 1)):
            with self.subTest(value=value):
                with self.assertRaises(OverflowError) as cm:
                    _datetime_ex(value, ctypes.byref(ctypes.c_int64()))
                self.assertEqual(str(cm.exception), "value too large or too small for .Net DateTime")

    def test_offset_converters(self):
        self.assertEqual(words2(_any_offset, dt.datetime(2020, 1, 1, 12, tzinfo=tz(2))),
                         (1, [637134768000000000, 72000000000]))
        self.assertEqual(words2(_any_offset, dt.time(12, tzinfo=tz(-1))), (1, [432000000000, -36000000000]))
        self.assertEqual(words2(_time_offset, dt.time(0, 0, tzinfo=UTC)), (1, [0, 0]))
        refused = [
            (_datetime_ex_offset, dt.datetime(2020, 1, 1), ValueError,
             "The tzinfo property of a given datetime should not be None"),
            (_datetime_ex_offset, dt.datetime(2020, 1, 1, tzinfo=NoOffset()), ValueError,
             "The tzinfo property of a given datetime should not be None"),
            (_time_offset, dt.time(1), ValueError, "The tzinfo property of a given time should not be None"),
            (_any_offset, dt.date(2020, 1, 1), TypeError, "can't build DateTime from 'datetime.date'"),
            (_any_datetime, 5, TypeError, "can't build DateTime from 'int'"),
            (_time_dt, dt.datetime(2020, 1, 1), TypeError, "can't build DateTime from 'datetime.datetime'"),
        ]
        for fn, value, error, text in refused:
            with self.subTest(value=value):
                with self.assertRaises(error) as cm:
                    fn(value, Words2())
                self.assertEqual(str(cm.exception), text)


# =======================================================================================
# Dates and times, .NET -> Python
# =======================================================================================

class DateTimeFromManagedTest(unittest.TestCase):
    def test_kinds(self):
        text = "2024-02-29T13:14:15.1234567"
        expected = dt.datetime(2024, 2, 29, 13, 14, 15, 123456)
        unspecified = net_datetime_word(text, 0)
        self.assertEqual(unspecified >> 62, 0)
        value = to_python_datetime(unspecified)
        self.assertEqual((value, value.tzinfo), (expected, None))

        utc = net_datetime_word(text, 1)
        self.assertEqual(utc >> 62, 1)
        value = to_python_datetime(utc)
        self.assertIs(value.tzinfo, UTC)
        self.assertEqual(value.replace(tzinfo=None), expected)

        local = net_datetime_word(text, 2)
        self.assertEqual((local >> 62) & 3, 2)
        value = to_python_datetime(local, -36000000000 * 5)
        self.assertEqual(value.utcoffset(), dt.timedelta(hours=-5))
        self.assertEqual(value.replace(tzinfo=None), expected)
        # The ambiguous-daylight flavour of Local (bits 62 and 63) reads the same.
        value = to_python_datetime(local | (1 << 62), 36000000000)
        self.assertEqual(value.utcoffset(), dt.timedelta(hours=1))

    def test_calendar_agrees_with_net(self):
        texts = ["0001-01-01T00:00:00.0000000", "9999-12-31T23:59:59.9999999"]
        for year in (1, 3, 4, 99, 100, 101, 399, 400, 401, 1600, 1700, 1900, 2000, 2001, 2023, 2024, 9996, 9999):
            for month, day in ((1, 1), (2, 28), (3, 1), (12, 30), (12, 31)):
                texts.append("%04d-%02d-%02dT12:34:56.7890123" % (year, month, day))
            if year % 4 == 0 and (year % 100 != 0 or year % 400 == 0):
                texts.append("%04d-02-29T00:00:00.0000001" % year)
        for text in texts:
            with self.subTest(text=text):
                word = net_datetime_word(text, 0)
                value = to_python_datetime(word)
                self.assertEqual(o_text(value)[:26], text[:26])
                # Back to .NET: only the sub-microsecond digit is lost.
                self.assertEqual(words2(_vers_datetime, value), (1, [word - word % 10, -7]))

    def test_day_number_sweep(self):
        # Every 11th day of the calendar, against the interpreter's own proleptic calendar.
        start = dt.datetime(1, 1, 1)
        for days in range(0, 3652059, 11):
            ticks = days * TICKS_PER_DAY + 37 * 10000000 + 1234567
            self.assertEqual(to_python_datetime(ticks), start + dt.timedelta(days=days, seconds=37, microseconds=123456))

    def test_datetimeoffset(self):
        cases = [
            ("2020-01-01T12:00:00+02:00", dt.datetime(2020, 1, 1, 12, tzinfo=tz(2))),
            ("0001-01-01T00:00:00+00:00", dt.datetime(1, 1, 1, tzinfo=UTC)),
            ("9999-12-31T23:59:59.9999999+14:00", dt.datetime(9999, 12, 31, 23, 59, 59, 999999, tzinfo=tz(14))),
            ("0001-01-01T00:00:00-14:00", dt.datetime(1, 1, 1, tzinfo=tz(-14))),
            ("2001-02-03T04:05:06.5+05:45", dt.datetime(2001, 2, 3, 4, 5, 6, 500000, tzinfo=tz(5, 45))),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                words = net_offset_words(text)
                value = _to_datetimeoffset(Words2(*words))
                self.assertEqual(value, expected)
                self.assertEqual(value.utcoffset(), expected.utcoffset())
                self.assertEqual(value.replace(tzinfo=None), expected.replace(tzinfo=None))
        # The kind bits of word 0 are not used.
        self.assertEqual(_to_datetimeoffset(Words2((1 << 62) | 0, 0)), dt.datetime(1, 1, 1, tzinfo=UTC))

    def test_offsets_python_refuses(self):
        for fn in (_to_datetimeoffset, _to_datetime):
            with self.subTest(fn=fn.__name__):
                with self.assertRaises(ValueError):
                    fn(Words2(-(1 << 63), TICKS_PER_DAY))
        with self.assertRaises(ValueError):  # beyond year 9999
            to_python_datetime(MAX_TICKS + 1)

    def test_timezone(self):
        self.assertEqual(_to_timezone(None, -1, 0), UTC)
        cet = _to_timezone("CET", 3, 36000000000)
        self.assertEqual(cet.utcoffset(None), dt.timedelta(hours=1))
        self.assertEqual(cet.tzname(None), "CET")
        self.assertEqual(_to_timezone("Central European Time", 7, -36000000000).tzname(None), "Central")
        self.assertEqual(_to_timezone("", 0, 0).tzname(None), "")
        with self.assertRaises(ValueError):
            _to_timezone("X", 1, TICKS_PER_DAY)


# =======================================================================================
# TimeSpan
# =======================================================================================

class TimeSpanTest(unittest.TestCase):
    LIMIT = dt.timedelta(seconds=922337203685, microseconds=477580)

    def test_timedeltas_cross_as_net_reads_them(self):
        cases = [dt.timedelta(0), dt.timedelta(microseconds=1), dt.timedelta(microseconds=-1),
                 dt.timedelta(days=-1), dt.timedelta(days=-1, seconds=1), dt.timedelta(days=1, microseconds=-1),
                 dt.timedelta(days=12345, seconds=6789, microseconds=101112),
                 -dt.timedelta(days=12345, seconds=6789, microseconds=101112),
                 self.LIMIT, -self.LIMIT, dt.timedelta(days=10675199), -dt.timedelta(days=10675199)]
        for value in cases:
            with self.subTest(value=value):
                rc, ticks = word1(_span_value, value)
                self.assertEqual(rc, 1)
                self.assertEqual(net_timespan_text(ticks), c_text(value))
                self.assertEqual(ticks, net_timespan_ticks(c_text(value)))
                self.assertEqual(_to_timedelta(ticks), value)
        self.assertEqual(word1(_span, self.LIMIT), (1, 9223372036854775800))
        self.assertEqual(word1(_span, -self.LIMIT), (1, -9223372036854775800))

    def test_overflow(self):
        one = dt.timedelta(microseconds=1)
        for value in (self.LIMIT + one, -self.LIMIT - one, dt.timedelta.max, dt.timedelta.min,
                      dt.timedelta(days=10675200), -dt.timedelta(days=10675200)):
            for fn in (_span, _span_value):
                with self.subTest(value=value, fn=fn.__name__):
                    with self.assertRaises(OverflowError) as cm:
                        fn(value, ctypes.byref(ctypes.c_int64()))
                    self.assertEqual(str(cm.exception), "value too large or too small for .Net TimeSpan")

    def test_timedelta_subclass_and_other_types(self):
        class Span(dt.timedelta):
            pass
        self.assertEqual(word1(_span, Span(seconds=1)), (1, 10000000))
        with self.assertRaises(TypeError) as cm:
            _span(1.5, ctypes.byref(ctypes.c_int64()))
        self.assertEqual(str(cm.exception), "can't build TimeSpan from 'float'")

    def test_ticks_to_timedelta(self):
        cases = [
            (-15, dt.timedelta(microseconds=-1)),
            (-1, dt.timedelta(0)),
            (19, dt.timedelta(microseconds=1)),
            (9223372036854775807, dt.timedelta(10675199, 10085, 477580)),
            (-9223372036854775808, -dt.timedelta(10675199, 10085, 477580)),
        ]
        for ticks, expected in cases:
            with self.subTest(ticks=ticks):
                self.assertEqual(_to_timedelta(ticks), expected)
        self.assertEqual(_to_timedelta(net_timespan_ticks("10675199.02:48:05.4775807")),
                         dt.timedelta(10675199, 10085, 477580))
        self.assertEqual(_to_timedelta(net_timespan_ticks("-1.00:00:00.0000015")),
                         -dt.timedelta(days=1, microseconds=1))


# =======================================================================================
# Decimal
# =======================================================================================

def flags(scale, negative=False):
    return (scale << 16) | ((1 << 31) if negative else 0)


def words_of(mantissa, scale, negative=False):
    return [mantissa & 0xFFFFFFFF, (mantissa >> 32) & 0xFFFFFFFF, mantissa >> 64, flags(scale, negative)]


ZERO = [0, 0, 0, 0]


class DecimalToManagedTest(unittest.TestCase):
    # Texts .NET parses to the same value and scale the converter gives.
    AGREEING = [
        "1.5", "0.1", "-1.5", "1.50", "-0.000001", "123456789.123456789", "1E+28", "1E+27", "-1e3",
        "79228162514264337593543950335", "-79228162514264337593543950335",
        "7.9228162514264337593543950335", "7.9228162514264337593543950336",
        "0.0000000000000000000000000001", "0.00000000000000000000000000015",
        "0.00000000000000000000000000025", "0.00000000000000000000000000035",
        "0.00000000000000000000000000024999", "0.000000000000000000000000000250001",
        "12345678901234567890123456789.5", "12345678901234567890123456788.5",
        "1.2345678901234567890123456789012345", "9.9999999999999999999999999999999",
        "1.0000000000000000000000000000000000001", "7922816251426433759354395033.45",
        "7.92281625142643375935439503546", "7.92281625142643375935439503354",
        "7.922816251426433759354395033549", "0.7922816251426433759354395033550000000001",
        "4294967296", "18446744073709551616", "18446744073709551615.5",
    ]

    def test_agrees_with_net_parse(self):
        for text in self.AGREEING:
            with self.subTest(text=text):
                self.assertEqual(to_managed_decimal(D(text)), net_decimal_words(text))

    def test_documented_values(self):
        cases = [
            ("1.5", words_of(15, 1)),
            ("0.1", words_of(1, 1)),
            ("1E+28", words_of(10 ** 28, 0)),
            ("7.9228162514264337593543950336", words_of(7922816251426433759354395034, 27)),
            ("7.9228162514264337593543950335", words_of(79228162514264337593543950335, 28)),
            ("12345678901234567890123456789.5", words_of(12345678901234567890123456790, 0)),
            ("0.00000000000000000000000000015", words_of(2, 28)),
            ("0.00000000000000000000000000025", words_of(2, 28)),
            # A 5 followed by more non-zero digits is above the half: it rounds up.
            ("0.000000000000000000000000000250001", words_of(3, 28)),
            # The 29th place is given up once: no second rounding of a rounded digit.
            ("7.92281625142643375935439503546", words_of(7922816251426433759354395035, 27)),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(to_managed_decimal(D(text)), expected)

    def test_zeros(self):
        for value in (D("0"), D("-0"), D("0E+1000"), D("-0E-1000"), D("0.00000000000000000000000000005"),
                      D("-0.00000000000000000000000000004999"), D("1E-30"), D("0.000"),
                      DecimalTuple(0, (0,), 10 ** 30), DecimalTuple(1, (0, 0, 0), 0)):
            with self.subTest(value=value):
                self.assertEqual(to_managed_decimal(value), ZERO)

    def test_too_large(self):
        for value in (D("1E+29"), D("1E+1000"), D("79228162514264337593543950336"),
                      D("-79228162514264337593543950336"), D("123456789012345678901234567890"),
                      D("79228162514264337593543950335.5"),
                      DecimalTuple(0, (1,), 10 ** 30)):
            with self.subTest(value=value):
                with self.assertRaises(OverflowError) as cm:
                    _decimal_any(value, Words4())
                self.assertEqual(str(cm.exception), "value too large for .Net decimal")

    def test_huge_exponent_fails_at_once(self):
        # Scaling the mantissa up stops at the first overflow instead of running through
        # the whole exponent (some 10**18 steps, which would not end).
        for value in (D("1E+999999999999999999"), D("9E+999999999999999999"), DecimalTuple(0, (7,), 2 ** 62)):
            with self.subTest(value=value):
                with self.assertRaises(OverflowError):
                    _decimal_any(value, Words4())
        self.assertEqual(to_managed_decimal(D("1E-999999999999999999")), ZERO)

    def test_not_finite(self):
        for text, message in (("NaN", "value is not a number"), ("-NaN", "value is not a number"),
                              ("sNaN", "value is not a number"),
                              ("Infinity", "value too large for .Net 'Decimal'"),
                              ("-Infinity", "value too large for .Net 'Decimal'")):
            with self.subTest(text=text):
                with self.assertRaises(OverflowError) as cm:
                    _decimal_any(D(text), Words4())
                self.assertEqual(str(cm.exception), message)

    def test_decimal_tuples_and_objects(self):
        self.assertEqual(to_managed_decimal(DecimalTuple(1, (1, 5), -1)), words_of(15, 1, True))
        self.assertEqual(to_managed_decimal(DecimalTuple(0, (0, 0, 1, 2), -1), _decimal_tuple), words_of(12, 1))

        class Shaped(object):
            sign, digits, exponent = 0, [4, 2], 0
        self.assertEqual(to_managed_decimal(Shaped(), _decimal_tuple), words_of(42, 0))

        class SubDecimal(D):
            pass
        self.assertEqual(to_managed_decimal(SubDecimal("2.5")), words_of(25, 1))

    def test_refusals(self):
        cases = [
            (_decimal_any, 1.5, TypeError, "can't build Decimal from 'float'"),
            (_decimal_any, (0, (1,), 0), TypeError, "can't build Decimal from 'tuple'"),
            (_decimal_any, DecimalTuple(0, (1,), "x"), TypeError, "can't build 'Decimal' from exponent value 'x'"),
            (_decimal_any, DecimalTuple(0, (1,), 1.5), TypeError, "unknown exponent type 'float'"),
            (_decimal_tuple, DecimalTuple(0, (10,), 0), ValueError, "coefficient must be a tuple of digits"),
            (_decimal_tuple, DecimalTuple(0, (1, "2"), 0), ValueError, "coefficient must be a tuple of digits"),
            (_decimal_tuple, object(), AttributeError, None),
        ]
        for fn, value, error, text in cases:
            with self.subTest(value=value):
                with self.assertRaises(error) as cm:
                    fn(value, Words4())
                if text is not None:
                    self.assertEqual(str(cm.exception), text)


class DecimalFromManagedTest(unittest.TestCase):
    def test_net_parsed_values_come_back_exactly(self):
        for text in ("-1.5", "0.000", "1.0000000000000000000000000000", "79228162514264337593543950335",
                     "-79228162514264337593543950335", "0.0000000000000000000000000001", "42", "4294967296.00"):
            with self.subTest(text=text):
                value = to_python_decimal(net_decimal_words(text))
                self.assertEqual(value.as_tuple(), D(text).as_tuple())

    def test_documented_words(self):
        self.assertEqual(to_python_decimal([15, 0, 0, flags(1, True)]).as_tuple(), D("-1.5").as_tuple())
        self.assertEqual(to_python_decimal([0, 0, 0, flags(3)]).as_tuple(), DecimalTuple(0, (0,), -3))

    def test_source_words_are_left_intact(self):
        words = Words4(*words_of(123456789012345678901234567, 5))
        _to_decimal(words)
        self.assertEqual(list(words), words_of(123456789012345678901234567, 5))

    def test_random_round_trip_through_net(self):
        rng = random.Random(20240615)
        for _ in range(300):
            mantissa = rng.getrandbits(rng.choice((8, 32, 64, 95, 96))) or 1
            scale = rng.randint(0, 28)
            negative = rng.random() < 0.5
            words = words_of(mantissa, scale, negative)
            with self.subTest(words=words):
                value = to_python_decimal(words)
                self.assertEqual(format(value, "f"), net_decimal_text(Words4(*words)))
                self.assertEqual(to_managed_decimal(value), words)


class ReferenceTest(unittest.TestCase):
    def test_conversions_keep_reference_counts(self):
        import sys
        zone = tz(3)
        aware = dt.datetime(2020, 1, 1, tzinfo=zone)
        watched = (UTC, zone, DecimalTuple)

        def run():
            to_python_datetime(5 | (1 << 62))
            words2(_vers_datetime, aware)
            words2(_any_datetime, aware)
            _to_datetimeoffset(Words2(0, 36000000000))
            _to_timezone("CET", 3, 36000000000)
            to_managed_decimal(D("1.5"))
            to_python_decimal([15, 0, 0, flags(1)])
            for bad in (D("NaN"), D("1E+40")):
                try:
                    _decimal_any(bad, Words4())
                except OverflowError:
                    pass
        run()
        before = [sys.getrefcount(o) for o in watched]
        for _ in range(100):
            run()
        self.assertEqual([sys.getrefcount(o) for o in watched], before)


if __name__ == "__main__":
    unittest.main()
