"""Helpers of the stream and raw I/O tests (no tests here): managed probe streams wrapped
as `_StreamWrapper`, and ctypes bindings of the module's stream converter and of the
stand-in's stream probes, which drive streams and Python file objects with real .NET code."""
import ctypes

from support import PyCollectionArg, PyStringArg, VariantArg, managed_probe

import orlask.sheetvellum as sv
import _svprobe

interop = sv._bindery._interop
StreamWrapper = interop._StreamWrapper

# Kinds of Orlask.Bindery.Interop.StreamProbes.MakeStream.
EMPTY, LINES, READ_ONLY, WRITE_ONLY, NON_SEEKABLE, THROWING, BIG, RECORDING_EMPTY, \
    OVER_READ, TRICKLE, NOT_A_STREAM, CANSEEK_THROWS = range(12)

# Raw I/O rows, 1-based in table order.
(ROW_WRITE, ROW_WRITE_BYTE, ROW_READ, ROW_READBYTE, ROW_SEEK, ROW_TRUNCATE, ROW_FLUSH,
 ROW_CLOSE, ROW_READABLE, ROW_WRITABLE, ROW_SEEKABLE, ROW_TELL, ROW_LENGTH) = range(1, 14)
ROW_NAMES = ("write", "write_byte", "read", "readbyte", "seek", "truncate", "flush", "close",
             "readable", "writable", "seekable", "tell", "length")


_bound = {}


def module():
    """The loaded module itself; its functions hold the interpreter lock and raise the
    Python error they leave pending."""
    if "module" not in _bound:
        lib = ctypes.PyDLL(sv.__file__)
        lib.wrpPye_conv_py_to_clr_stream.argtypes = (ctypes.py_object, ctypes.POINTER(VariantArg))
        lib.wrpPye_conv_py_to_clr_stream.restype = ctypes.c_int
        lib.wrpPye_conv_clr_stream_to_py_stream.argtypes = (ctypes.POINTER(PyCollectionArg),)
        lib.wrpPye_conv_clr_stream_to_py_stream.restype = ctypes.py_object
        lib.fn_conv_py_string_to_clr_string.argtypes = (ctypes.py_object, ctypes.POINTER(PyStringArg))
        lib.fn_conv_py_string_to_clr_string.restype = ctypes.c_int
        _bound["module"] = lib
    return _bound["module"]


def managed(method, restype, *argtypes):
    """A probe of Orlask.Bindery.Interop.StreamProbes, called with the interpreter lock
    held; a Python error pending after the call is raised."""
    key = ("StreamProbes", method)
    if key not in _bound:
        _bound[key] = managed_probe("StreamProbes", method, restype, *argtypes)
    return _bound[key]


def new_stream(kind):
    """A `_StreamWrapper` over a new probe stream."""
    return _svprobe.wrap_handle(_svprobe.make_handle("StreamProbes", "MakeStream", kind), StreamWrapper)


def wrap(kind, wrapper_type):
    """A wrapper of another type over a new probe object."""
    return _svprobe.wrap_handle(_svprobe.make_handle("StreamProbes", "MakeStream", kind), wrapper_type)


def take_log():
    """The SiApiStream calls recorded on recording streams since the last call."""
    text = managed("TakeLog", ctypes.py_object)()
    return text.split("\n") if text else []


def stream_arg(obj):
    """The stream argument record the module's converter makes of obj."""
    record = VariantArg(-1, None)
    module().wrpPye_conv_py_to_clr_stream(obj, ctypes.byref(record))
    return record


def file_arg(obj):
    """A kind 2 record of a Python object, made without the converter."""
    return VariantArg(2, id(obj))


def script(target, text):
    """Runs a StreamProbes script on a stream argument (a record, or an object given to the
    converter); the ';'-joined results. `target` must stay alive during the call."""
    record = target if isinstance(target, VariantArg) else stream_arg(target)
    text_arg = PyStringArg()
    module().fn_conv_py_string_to_clr_string(text, ctypes.byref(text_arg))
    run = managed("Script", ctypes.py_object, ctypes.POINTER(VariantArg), ctypes.POINTER(PyStringArg))
    return run(ctypes.byref(record), ctypes.byref(text_arg))


def echo_stream(target):
    """Hands a stream argument back as a stream result and converts it as the module does."""
    record = target if isinstance(target, VariantArg) else stream_arg(target)
    result = PyCollectionArg(0, None, 0)
    managed("EchoStream", ctypes.c_int, ctypes.POINTER(VariantArg),
            ctypes.POINTER(PyCollectionArg))(ctypes.byref(record), ctypes.byref(result))
    return module().wrpPye_conv_clr_stream_to_py_stream(ctypes.byref(result))


def raw_row(file, row, a=0, b=0, buffer=None):
    """Calls raw I/O row `row` from managed code on `file`: (code, exception or None)."""
    record = file_arg(file)
    code = ctypes.c_int64(-99)
    call = managed("RawRow", ctypes.c_int, ctypes.POINTER(VariantArg), ctypes.c_int, ctypes.c_int64,
                   ctypes.c_int64, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int64))
    error = None
    try:
        call(ctypes.byref(record), row, a, b, buffer, ctypes.byref(code))
    except Exception as e:  # the row's pending Python exception
        error = e
    return code.value, error


def registered_row(row):
    """The address the managed side holds for raw I/O row `row` (1-based)."""
    return managed_probe("StubProbes", "StaticRow", ctypes.c_void_p, ctypes.c_int, ctypes.c_int)(8, row - 1)


def exported(name):
    """The address of one of the module's exported functions."""
    return ctypes.cast(getattr(module(), name), ctypes.c_void_p).value
