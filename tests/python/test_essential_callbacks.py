"""The single callbacks of the managed side: managed exceptions surfacing in Python, Python
errors taken over by .NET as text, the str and UTF-16 builders and the object API table."""
import contextlib
import functools
import io
import re
import sys
import traceback
import unittest

import _svprobe as probe
from support import row_function

PROXY = re.compile(r"Proxy error\((?:System\.)?InvalidOperationException\): (.*)\Z", re.S)
LONE_SURROGATE = "lone surrogate in a text from .NET"


def utf16(s):
    return s.encode("utf-16-le", "surrogatepass")


@contextlib.contextmanager
def unraisable_reports():
    """Collects unraisable reports as (exception type name, object, text)."""
    seen = []
    if hasattr(sys, "unraisablehook"):
        old = sys.unraisablehook
        sys.unraisablehook = lambda u: seen.append((u.exc_type.__name__, u.object, str(u.exc_value)))
        try:
            yield seen
        finally:
            sys.unraisablehook = old
    else:  # 3.6, 3.7: the report goes to sys.stderr
        old, buf = sys.stderr, io.StringIO()
        sys.stderr = buf
        try:
            yield seen
        finally:
            sys.stderr = old
            text = buf.getvalue()
            if text:
                m = re.search(r"^(\w+(?:Error|Exception)): (.*)$", text, re.M)
                seen.append((m.group(1) if m else "?", "FormatCallbackException"
                             if "'FormatCallbackException'" in text else text, m.group(2) if m else text))


@contextlib.contextmanager
def traceback_module(value):
    saved = sys.modules["traceback"]
    sys.modules["traceback"] = value
    try:
        yield
    finally:
        sys.modules["traceback"] = saved


class ManagedExceptionTest(unittest.TestCase):
    def proxy_message(self, message):
        with self.assertRaises(RuntimeError) as cm:
            probe.raise_managed(message)
        m = PROXY.match(str(cm.exception))
        self.assertIsNotNone(m, str(cm.exception))
        return m.group(1)

    def test_managed_exception_surfaces_as_proxy_error(self):
        for message in ("boom", "", "caf\xe9 \u03a9 \U0001F600"):
            with self.subTest(message=message):
                self.assertEqual(self.proxy_message(message), message)

    def test_message_with_lone_surrogates_is_escaped_not_lost(self):
        # The str builder refuses a lone surrogate and the stand-in passes null; the report
        # shows the message with each lone surrogate escaped, pairs kept as they are.
        for message, shown in (("bad \ud800", "bad \\ud800"),
                               ("\udcff \U0001F600 \ud83d", "\\udcff \U0001F600 \\ud83d")):
            with self.subTest(message=message):
                self.assertEqual(self.proxy_message(message), shown)
        # Only the refusal whose error is pending counts: an earlier one is not reused.
        with self.assertRaises(UnicodeDecodeError):
            probe.str_from_units("x\ud800".encode("utf-16-le", "surrogatepass"))
        with self.assertRaises(RuntimeError) as cm:
            probe.clr_exception(None, None)
        self.assertEqual(str(cm.exception), "Proxy error(<unknown>): <unknown>")

    def test_file_name_that_is_not_utf8_is_named(self):
        # Refused before .NET sees it (which would look for another name), naming it escaped.
        import os
        import orlask.sheetvellum as sv
        name = os.fsdecode(b"/nonexistent-folder/report-\xff.csv")
        with self.assertRaises(ValueError) as cm:
            sv.VellumWorkbook().import_excel_file(name)
        self.assertIn("report-\\udcff.csv", str(cm.exception))

    def test_null_arguments(self):
        with self.assertRaises(RuntimeError) as cm:
            probe.clr_exception(None, None)
        self.assertEqual(str(cm.exception), "Proxy error(<unknown>): <unknown>")

    def test_pending_error_is_replaced_not_chained(self):
        with self.assertRaises(RuntimeError) as cm:
            probe.clr_exception("Kind", "text", ValueError("earlier"))
        self.assertEqual(str(cm.exception), "Proxy error(Kind): text")
        self.assertIsNone(cm.exception.__cause__)
        self.assertIsNone(cm.exception.__context__)

    def test_non_str_arguments_are_formatted_safely(self):
        class BadStr:
            def __str__(self):
                raise ValueError("no text")

        for kind, message, expected in ((5, [1, 2], "Proxy error(5): [1, 2]"),
                                        (BadStr(), b"x", "Proxy error(<unknown>): b'x'"),
                                        (StrSub("K"), BadStr(), "Proxy error(K): <unknown>")):
            with self.subTest(expected=expected):
                with self.assertRaises(RuntimeError) as cm:
                    probe.clr_exception(kind, message)
                self.assertEqual(str(cm.exception), expected)
                self.assertIsNone(cm.exception.__context__)

    def test_both_arguments_are_consumed(self):
        kind, message, other = "".join(["Ki", "nd"]), "".join(["me", "ssage"]), object()
        before = [sys.getrefcount(o) for o in (kind, message, other)]
        for pair in ((kind, message), (other, message), (kind, other)):
            with self.assertRaises(RuntimeError):
                probe.clr_exception(*pair)
        del pair
        self.assertEqual([sys.getrefcount(o) for o in (kind, message, other)], before)


class StrSub(str):
    pass


class CatchAndClearTest(unittest.TestCase):
    def test_nothing_pending(self):
        # -1, the out pointer and the view untouched.
        self.assertEqual(probe.catch_and_clear(), (-1, None, True, (-7, -7)))
        self.assertEqual(probe.take_error(lambda: None), (0, None))

    def test_traceback_text_is_handed_over(self):
        caught = []

        def fail():
            try:
                1 / 0
            except ZeroDivisionError as e:
                caught.append(e)
                raise

        rc, text, _, view = probe.catch_and_clear(fail)
        e = caught[0]
        expected = "".join(traceback.format_exception(type(e), e, e.__traceback__))
        self.assertEqual(rc, 0)
        self.assertEqual(text, expected)
        self.assertTrue(text.startswith("Traceback (most recent call last):\n"))
        self.assertTrue(text.endswith("ZeroDivisionError: division by zero\n"))
        self.assertEqual(view, (len(text), 1))

    def test_dotnet_takes_over_the_text(self):
        def fail():
            raise ValueError("w\xe9ird \U0001F600 text")

        rc, text = probe.take_error(fail)
        self.assertEqual(rc, 1)
        self.assertIn("in fail\n", text)
        self.assertTrue(text.endswith("ValueError: w\xe9ird \U0001F600 text\n"), text)

    def test_exception_without_traceback(self):
        # Raised by C code called from C: no Python frame, so format_exception_only.
        rc, text, _, _ = probe.catch_and_clear(functools.partial(int, "x"))
        self.assertEqual(rc, 0)
        self.assertEqual(text, "ValueError: invalid literal for int() with base 10: 'x'\n")

    def test_fallback_without_traceback_module(self):
        with unraisable_reports() as seen:
            with traceback_module(None):
                result = probe.catch_and_clear(lambda: 1 / 0)
        self.assertEqual(result[:2], (0, "ZeroDivisionError: division by zero"))
        self.assertEqual(len(seen), 1, seen)
        self.assertIn(seen[0][0], ("ImportError", "ModuleNotFoundError"))
        self.assertEqual(seen[0][1], "FormatCallbackException")

    def test_fallback_with_uncallable_formatter(self):
        class Empty(Exception):
            pass

        saved = traceback.format_exception
        traceback.format_exception = 5
        try:
            with unraisable_reports() as seen:
                r1 = probe.catch_and_clear(lambda: 1 / 0)
                r2 = probe.catch_and_clear(functools.partial(self.raise_, Empty()))
        finally:
            traceback.format_exception = saved
        self.assertEqual(r1[:2], (0, "ZeroDivisionError: division by zero"))
        self.assertEqual(r2[:2], (0, "CatchAndClearTest.test_fallback_with_uncallable_formatter.<locals>.Empty: "))
        self.assertEqual(seen, [])

    @staticmethod
    def raise_(e):
        raise e

    def test_no_text_at_all(self):
        class Unprintable(Exception):
            def __str__(self):
                raise KeyError("str fails")

        # Formatting fails (no traceback module) and so does the fallback's str(value): no
        # text, and the newer error is the one reported.
        with unraisable_reports() as seen:
            with traceback_module(None):
                result = probe.catch_and_clear(functools.partial(self.raise_, Unprintable()))
        self.assertEqual(result, (-1, None, True, (-7, -7)))
        self.assertEqual([s[:2] for s in seen], [("KeyError", "FormatCallbackException")])


class StrBuilderTest(unittest.TestCase):
    def test_utf16_is_decoded(self):
        for s in ("", "abc", "a\x00b", "\xe9", "\uffff", "\U0001F600", "x\U0010FFFFy"):
            for which in (0, 1, 2):  # str builder, unraisable builder, shared decoder
                with self.subTest(s=s, which=which):
                    self.assertEqual(probe.str_from_units(utf16(s), len(s.encode("utf-16-le")) // 2, which), s)

    def test_built_as_the_decoder_builds(self):
        # Built from the code units unless a surrogate stands alone: the same str, in the
        # same compact form, as the UTF-16 decoder gives (a byte-order mark stays a char).
        import sys
        for s in ("\x7f", "\x80\xff", "\u0100", "\ufeffa", "\ud7ff\ue000", "\U00010000",
                  "a\U0001F600\U0001F600", "\U0001F600\xe9", "\uffff\U0010FFFF",
                  "ascii text of 21 char", "caf\xe9 cr\xe8me br\xfbl\xe9e!", "\u3042" * 9 + "a",
                  "abcdefg\U0001F600", "abcdef\ud7ff\ue000xyz"):
            with self.subTest(s=s):
                got = probe.str_from_units(utf16(s), len(utf16(s)) // 2, 0)
                self.assertEqual(got, s)
                self.assertEqual(sys.getsizeof(got), sys.getsizeof(utf16(s).decode("utf-16-le")))

    def test_dotnet_echo(self):
        for s in ("", "a\x00b", "\xe9\xff", "\u03a9\uffff", "a\U0001F600b"):
            with self.subTest(s=s):
                self.assertEqual(probe.string_echo(s), s)
        self.assertIsNone(probe.string_echo(None))

    def test_zero_count_reads_nothing(self):
        for which in (0, 1, 2):
            self.assertEqual(probe.str_from_units(None, 0, which), "")

    def test_lone_surrogate(self):
        for data in (b"\x00\xd8", b"a\x00\x00\xdc", b"\x00\xd8a\x00", b"\x00\xdc\x00\xd8",
                     b"=\xd8\x00\xde\x00\xd8", b"a\x00b\x00c\x00\x00\xdcd\x00e\x00",
                     b"a\x00b\x00c\x00d\x00e\x00\x00\xd8f\x00g\x00h\x00"):
            with self.subTest(data=data):
                # Python's own strict decoder places the error; only the reason is the builder's.
                with self.assertRaises(UnicodeDecodeError) as own:
                    data.decode("utf-16-le")
                with self.assertRaises(UnicodeDecodeError) as cm:
                    probe.str_from_units(data)
                e = cm.exception
                self.assertEqual((e.encoding, e.object, e.start, e.end, e.reason),
                                 ("utf-16-le", data, own.exception.start, own.exception.start + 2, LONE_SURROGATE))
                self.assertEqual(e.object.decode("utf-16-le", "surrogatepass"),
                                 data.decode("utf-16-le", "surrogatepass"))
                with unraisable_reports() as seen:
                    self.assertIsNone(probe.str_from_units(data, len(data) // 2, 1))
                self.assertEqual([s[:2] for s in seen], [("UnicodeDecodeError", "FormatCallbackException")])

    def test_negative_count_never_reaches_the_decoder(self):
        for which in (0, 2):
            with self.assertRaises(SystemError):
                probe.str_from_units(b"abcd", -1, which)
        with unraisable_reports() as seen:
            self.assertIsNone(probe.str_from_units(b"abcd", -1, 1))
        self.assertEqual([s[:2] for s in seen], [("SystemError", "FormatCallbackException")])

    def test_u16_buffer(self):
        for s in ("ab", "x\U0001F600", "\ud800"):
            with self.subTest(s=s):
                self.assertEqual(probe.u16_buffer(utf16(s)), utf16(s))
        self.assertEqual(probe.u16_buffer(None, 0), b"")  # empty, not null
        self.assertIsNone(probe.u16_buffer(b"ab", -1))
        self.assertIsNone(probe.u16_buffer(None, 3))


class ObjectApiTest(unittest.TestCase):
    def test_table(self):
        registered, rows, none_ok, after_inc, after_dec = probe.obj_api(object())
        self.assertTrue(registered, "the stand-in holds another object API table")
        self.assertEqual([row_function(row) for row in rows],
                         ["fn_get_py_none", "fn_xinc_ref", "fn_xdec_ref"])
        self.assertTrue(none_ok)
        self.assertEqual((after_inc, after_dec), (1, 0))


if __name__ == "__main__":
    unittest.main()
