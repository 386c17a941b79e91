"""The texts in the all-fail list of an overloaded method are the interpreter's own: for each
overload the argument parser refuses before converting anything (too many arguments, or no
positional argument and its first keyword missing), the item is what the parser says for it,
as checked here against the parser itself called through ctypes; and an error a converter
raised is shown normalised."""
import ctypes
import enum
import io
import os
import sys
import unittest

import _svprobe
import orlask.sheetvellum as sv
import stream_support
from support import HandleAccounting, PyStringArg, VariantArg

W = sv.WeftLoadFormat

# The keyword lists of the overloads, in order.
IMPORT = [("uid", "file_name", "password"), ("uid", "file_name"), ("file_name",),
          ("uid", "filestream", "format", "password"), ("uid", "filestream", "format"),
          ("filestream", "format", "password"), ("filestream", "format")]
EXPORT = [("filename",), ()]

_CONVERTER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_converted = []
_ACCEPT = _CONVERTER(lambda obj, record: _converted.append(obj) or 1)


def _parse(args, kwargs, names):
    """Runs the parser on an "O&..." format over the keyword list `names`, every converter
    accepting: (its error text, None when it parses; whether a converter ran)."""
    kwlist = (ctypes.c_char_p * (len(names) + 1))(*[n.encode() for n in names] + [None])
    pairs = []
    for _ in names:
        pairs += [_ACCEPT, ctypes.c_void_p()]
    del _converted[:]
    try:
        ctypes.pythonapi.PyArg_ParseTupleAndKeywords(
            ctypes.py_object(tuple(args)),
            ctypes.py_object(kwargs) if kwargs else ctypes.c_void_p(),
            ("O&" * len(names)).encode(), kwlist, *pairs)
    except TypeError as e:
        return str(e), bool(_converted)
    return None, bool(_converted)


def parser_refusal(args, kwargs, names):
    """What the parser says over `names` when it fails before running any converter; None
    when it converts something or parses."""
    text, converted = _parse(args, kwargs, names)
    return None if converted else text


def parser_text(args, kwargs, names):
    """What the parser says over `names` when every converter accepts: its own error where
    the arguments do not fit the parameters; None when they do."""
    return _parse(args, kwargs, names)[0]


class Shifty(object):
    """Not a stream: the stream converter's isinstance checks read its __class__, which runs
    `action` first."""
    def __init__(self, action):
        self.action = action

    @property
    def __class__(self):
        self.action()
        return Shifty


class OverloadTextsTest(HandleAccounting, unittest.TestCase):
    def all_fail(self, method, args, kwargs):
        with self.assertRaises(TypeError) as cm:
            method(*args, **kwargs)
        (texts,) = cm.exception.args
        return texts

    def test_refused_overloads_carry_the_parsers_text(self):
        wb = sv.VellumWorkbook()
        cases = [
            (wb.import_excel_file, IMPORT, (), {}),
            (wb.import_excel_file, IMPORT, (None,) * 5, {}),
            (wb.import_excel_file, IMPORT, (), {"bogus": 1}),
            (wb.import_excel_file, IMPORT, (), dict.fromkeys("abcde")),
            (wb.import_excel_file, IMPORT, (), {"filestream": 1, "format": 2, "uid": 3}),
            (wb.import_excel_file, IMPORT, (io.StringIO(), W.CSV), {}),
            (wb.import_excel_file, IMPORT, (1,), {"file_name": None, "x": 2}),
            (wb.export_to_json, EXPORT, (1, 2), {}),
            (wb.export_to_json, EXPORT, (), {"x": 1}),
            (wb.export_to_json, EXPORT, (), {"filename": 1, "x": 2}),
        ]
        for method, kwlists, args, kwargs in cases:
            with self.subTest(method=method.__name__, args=args, kwargs=kwargs):
                texts = self.all_fail(method, args, kwargs)
                self.assertEqual(len(texts), len(kwlists))
                expected = [parser_refusal(args, kwargs, names) for names in kwlists]
                self.assertTrue(any(expected))
                self.assertEqual([t if e else None for t, e in zip(texts, expected)], expected)

    def test_texts_of_overloads_passed_over_unconverted(self):
        # Each overload's text is the parser's where the arguments do not fit its parameters
        # (after converting those before the point where it stops, as the parser does: 3.6
        # stops at a parameter given twice, later ones at the parameter left without one),
        # else the error of its first converter that refuses.
        wb = sv.VellumWorkbook()
        bio = io.BytesIO()
        cases = [
            ((1, 2), {}, {0: "can't build String from 'int'", 1: "can't build String from 'int'",
                          3: "can't build String from 'int'", 4: "can't build String from 'int'",
                          5: "can't build Stream from 'int'", 6: "can't build Stream from 'int'"}),
            ((None, bio, W.CSV), {"uid": "x"}, {}),
            (("u",), {"format": W.CSV, "password": None}, {5: "can't build Stream from 'str'"}),
            ((), {"filestream": bio, "format": 7}, {5: None, 6: "can't build WeftLoadFormat value from 'int'"}),
            ((True,), {"file_name": 1.5}, {0: "can't build String from 'bool'",
                                            2: None, 3: "can't build String from 'bool'",
                                            4: "can't build String from 'bool'",
                                            5: "can't build Stream from 'bool'",
                                            6: "can't build Stream from 'bool'"}),
        ]
        for args, kwargs, converter_texts in cases:
            with self.subTest(args=args, kwargs=kwargs):
                texts = self.all_fail(wb.import_excel_file, args, kwargs)
                expected = [converter_texts[i] if i in converter_texts else
                            parser_text(args, kwargs, names) for i, names in enumerate(IMPORT)]
                for i, (text, want) in enumerate(zip(texts, expected)):
                    if want is not None:
                        self.assertEqual(text, want, i)
                self.assertEqual(len(texts), len(IMPORT))

    def test_refused_text_is_that_of_the_arguments_when_refused(self):
        # Where the interpreter hands the caller's dict over (f(**d) up to 3.8), a converter
        # of a later overload grows it; the overloads refused before still report the
        # number of arguments they were given.
        wb = sv.VellumWorkbook()
        kwargs = {"x": 1}
        args = (Shifty(lambda: kwargs.setdefault("y", 2)), W.CSV)
        expected = [parser_refusal(args, {"x": 1}, IMPORT[i]) for i in (1, 2)]
        texts = self.all_fail(wb.import_excel_file, args, kwargs)
        self.assertEqual(texts[1:3], expected)
        self.assertEqual(texts[5], "can't build Stream from 'Shifty'")

    def test_converter_errors_are_shown_normalised(self):
        # A KeyError raised by the interpreter carries its key in a tuple until normalised.
        wb = sv.VellumWorkbook()
        texts = self.all_fail(wb.import_excel_file, (Shifty(lambda: {}["k"]), W.CSV), {})
        self.assertEqual(texts[5:], ["'k'", "'k'"])


# The converters with a classifier, as (classifier, converter, record type) by kind. The
# classifiers answer 0 run, 1 accept, 2 refuse.
RUN, ACCEPT, REFUSE = range(3)
_KINDS = {
    "str": ("fn_classify_py_string_arg", "fn_conv_py_string_to_clr_string", PyStringArg),
    "int": ("fn_classify_py_long_arg", "fn_conv_py_long_to_clr_int32", ctypes.c_int32),
    "bool": ("fn_classify_py_bool_arg", "fn_conv_py_bool_to_clr_bool", ctypes.c_bool),
    "stream": ("wrpPye_classify_stream_arg", "wrpPye_conv_py_to_clr_stream", VariantArg),
}
_bound_kinds = {}


def kind_functions(kind):
    """The classifier and the converter of `kind`, bound in the loaded module; both hold the
    interpreter lock, and a converter's pending error is raised."""
    if kind not in _bound_kinds:
        lib = ctypes.PyDLL(sv.__file__)
        classifier_name, converter_name, record = _KINDS[kind]
        classifier = getattr(lib, classifier_name)
        classifier.argtypes = (ctypes.py_object,)
        classifier.restype = ctypes.c_int8
        converter = getattr(lib, converter_name)
        converter.argtypes = (ctypes.py_object, ctypes.POINTER(record))
        converter.restype = ctypes.c_int
        _bound_kinds[kind] = (classifier, converter, record)
    return _bound_kinds[kind]


def legacy_str(text):
    """A str whose canonical storage is not ready yet (interpreters below 3.12 only)."""
    api = ctypes.pythonapi
    api.PyUnicode_FromUnicode.argtypes = (ctypes.c_void_p, ctypes.c_ssize_t)
    api.PyUnicode_FromUnicode.restype = ctypes.py_object
    api.PyUnicode_AsUnicode.argtypes = (ctypes.py_object,)
    api.PyUnicode_AsUnicode.restype = ctypes.c_void_p
    s = api.PyUnicode_FromUnicode(None, len(text))
    ctypes.memmove(api.PyUnicode_AsUnicode(s), ctypes.create_unicode_buffer(text),
                   len(text) * ctypes.sizeof(ctypes.c_wchar))
    return s


def unwritten_str(length):
    """A str of `length` 1-byte characters whose storage is allocated in full but never
    written, so that only the pages of its header and terminator become resident (the
    kernel maps fresh anonymous memory on first touch, zero-filled: `length` NUL
    characters). None where the allocator would write it all (the debug allocators, a
    debug build) or cannot reserve it. Only for values whose characters nothing reads."""
    if hasattr(sys, "gettotalrefcount") or getattr(sys.flags, "dev_mode", False):
        return None
    if os.environ.get("PYTHONMALLOC", "") not in ("", "malloc", "pymalloc"):
        return None
    api = ctypes.pythonapi
    api.PyUnicode_New.argtypes = (ctypes.c_ssize_t, ctypes.c_uint32)
    api.PyUnicode_New.restype = ctypes.py_object
    try:
        return api.PyUnicode_New(length, 127)
    except MemoryError:
        return None


def available_memory():
    """Bytes of memory available to a new allocation, as the kernel estimates it; 0 when
    unknown."""
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except (IOError, OSError, ValueError):
        pass
    return 0


class Color(enum.IntEnum):
    RED = 1


class Recording(object):
    """Not a stream: the stream converter's isinstance checks read its __class__."""
    @property
    def __class__(self):
        return Recording


class ClassifiersTest(HandleAccounting, unittest.TestCase):
    """The overload chain asks an argument kind's classifier before converting (and passes
    over what it accepts or refuses); the classifier must agree with the converter."""

    def agree(self, kind, obj, expected):
        # The overload chain's precheck of the kind answers as the classifier does.
        classifier, converter, record = kind_functions(kind)
        answer = classifier(obj)
        self.assertEqual(answer, expected)
        self.assertEqual(_svprobe.precheck(kind, obj), expected)
        calls = []

        def profile(frame, event, arg):
            if event == "call":
                calls.append(frame.f_code.co_name)
        error = None
        sys.setprofile(profile)
        try:
            converted = converter(obj, ctypes.byref(record()))
        except Exception as e:  # noqa: BLE001 (the converter's own error)
            error = e
        finally:
            sys.setprofile(None)
        if answer == ACCEPT:
            self.assertIsNone(error)
            self.assertEqual(converted, 1)
        if answer == REFUSE:
            self.assertIsNotNone(error)
        if answer != RUN:
            self.assertEqual(calls, [])
        return error

    def test_each_classifier_agrees_with_its_converter(self):
        kind_functions("stream")[1](io.BytesIO(), VariantArg())  # the io classes are known
        big = 2 ** 31
        cases = [
            ("str", None, ACCEPT), ("str", "", ACCEPT), ("str", "ab\xe9", ACCEPT),
            ("str", "\u20ac", ACCEPT), ("str", "\U0001f600", ACCEPT),
            ("str", type("S", (str,), {})("x"), ACCEPT), ("str", b"x", REFUSE), ("str", 1, REFUSE),
            ("int", 0, RUN), ("int", -big, RUN), ("int", big, RUN), ("int", Color.RED, RUN),
            ("int", True, REFUSE), ("int", 1.0, REFUSE), ("int", "1", REFUSE), ("int", None, REFUSE),
            ("bool", True, ACCEPT), ("bool", False, ACCEPT), ("bool", 1, REFUSE),
            ("bool", None, REFUSE),
            ("stream", None, ACCEPT), ("stream", stream_support.new_stream(stream_support.EMPTY), ACCEPT),
            ("stream", stream_support.StreamWrapper.__new__(stream_support.StreamWrapper), REFUSE),  # holds no managed object
            ("stream", io.BytesIO(), ACCEPT), ("stream", type("B", (io.BytesIO,), {})(), RUN),
            ("stream", io.StringIO(), RUN), ("stream", 1, RUN), ("stream", Recording(), RUN),
        ]
        if sys.version_info < (3, 12):
            cases.append(("str", legacy_str("ab\u20ac"), RUN))
        for kind, obj, expected in cases:
            with self.subTest(kind=kind, obj=type(obj).__name__):
                self.agree(kind, obj, expected)

    def test_a_str_beyond_the_32_bit_range(self):
        # Refused by the classifier, so an overload that fails later still shows the
        # converter's error, as the parser would, rather than the parser's missing argument.
        # Two such strs of 2 GiB: one never written (a few resident pages), and, where there
        # is the memory for it, one of real text.
        n = 2 ** 31
        strs = [("unwritten", lambda: unwritten_str(n))]
        if available_memory() > 6 * 2 ** 30:
            strs.append(("written", lambda: "x" * n))
        overflow = "the value of 'length' (2147483648) is out of the INT32 range"
        ran = 0
        for name, make in strs:
            with self.subTest(name):
                big = make()
                if big is None:
                    continue
                ran += 1
                self.assertEqual(len(big), n)
                self.assertEqual(str(self.agree("str", big, REFUSE)), overflow)
                with self.assertRaises(TypeError) as cm:
                    sv.VellumWorkbook().import_excel_file(big)
                self.assertEqual(cm.exception.args[0],
                                 [overflow] * 5 + ["can't build Stream from 'str'"] * 2)
                del big
        if not ran:
            self.skipTest("no str of 2 GiB can be made here")


if __name__ == "__main__":
    unittest.main()
