"""Fixtures shared by the variant and list tests: managed collections from the stand-in's
probe factories wrapped as the module's collection wrappers, and ctypes bindings of the
stand-in probes (call log, decline switch, variant reader) and of the module's exported
converters. No tests here."""
import contextlib
import ctypes

from support import PyStringArg, VariantArg, managed_entry_address  # noqa: F401 (records the list tests use)

import orlask.sheetvellum as sv
import _svprobe

INTEROP = sv._bindery._interop
IColWrapper = INTEROP._IColWrapper
IListWrapper = INTEROP._IListWrapper

# Kinds of CollectionProbes.MakeCollection.
LIST_EMPTY, ARRAYLIST_EMPTY, READ_ONLY, FIXED_ARRAY, THROWING_ITEMS = 0, 1, 2, 3, 4
SHORT_ENUMERATION, LONG_ENUMERATION, QUEUE_OF_VALUES, LIST_OF_VALUES = 5, 6, 7, 8


def make_handle(kind):
    return _svprobe.make_handle("CollectionProbes", "MakeCollection", kind)


def make(kind, wrapper=IListWrapper):
    """A new wrapper of `wrapper` type around a new managed collection of `kind`."""
    return _svprobe.wrap_handle(make_handle(kind), wrapper)


def make_list(items=(), kind=LIST_EMPTY):
    w = make(kind)
    w.extend(list(items))
    return w


def string_array(n):
    """A new .NET string[] of `n` nulls as the generic string-array wrapper."""
    handle = _svprobe.make_handle("GenericProbes", "MakeStringArray", n)
    return _svprobe.wrap_handle(handle, sv._bindery._generic._ArrayWrapper_CBE911FC)


def strings(items):
    """A new .NET string[] holding `items`, as the generic string-array wrapper."""
    a = string_array(len(items))
    a[:] = list(items)
    return a


def xyz():
    """A new .NET string[] {"x", "y", "z"}, made by .NET, as the generic string-array wrapper."""
    return string_array(-1)


class PyParamByRef(ctypes.Structure):
    _fields_ = [("list", ctypes.c_void_p), ("converter", ctypes.c_void_p), ("out", ctypes.c_void_p),
                ("held", ctypes.c_void_p)]


# The module's own exports (the interpreter lock is held and a pending error raised).
MODULE = ctypes.PyDLL(sv.__file__)

def bind_probe(method, proto, cls="CollectionProbes"):
    """A managed probe of Orlask.Bindery.Interop.<cls>, called with the interpreter lock held."""
    return proto(managed_entry_address(cls, method))


def take_new_reference(address):
    """The object behind a new reference handed out as a raw address; the reference is released."""
    obj = ctypes.cast(address, ctypes.py_object).value
    ctypes.pythonapi.Py_DecRef(ctypes.c_void_p(address))
    return obj


_set_decline = bind_probe("SetDecline", ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.c_int))
_start_log = bind_probe("StartCallLog", ctypes.PYFUNCTYPE(None))
_take_log = bind_probe("TakeCallLog", ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.POINTER(ctypes.c_void_p)))


@contextlib.contextmanager
def declining():
    """Makes "MpSetItems" and "SqInplaceConcat" decline inside the block."""
    previous = _set_decline(1)
    try:
        yield
    finally:
        _set_decline(previous)


class CallLog(object):
    """Records the collection entry points called inside the block: `lines` afterwards,
    e.g. "SiApiCntList.MpRemoveItems 3 3 -1"."""

    def __enter__(self):
        self.lines = None
        _start_log()
        return self

    def __exit__(self, *exc):
        out = ctypes.c_void_p()
        _take_log(ctypes.byref(out))
        text = take_new_reference(out.value)
        self.lines = text.split("\n") if text else []
        return False

    def calls(self, prefix):
        """The logged lines of one entry point ("SiApiCntList.Sort"), arguments included."""
        return [line for line in self.lines if line == prefix or line.startswith(prefix + " ")]
