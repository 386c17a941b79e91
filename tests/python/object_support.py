"""Native access shared by the test_object_* modules (no tests of its own): the module's
exported functions through ctypes, managed probes bound through the resident CoreCLR
wrapper, and wrappers of stand-in objects."""
import ctypes

import orlask.sheetvellum as sv
import _svprobe

from support import managed_probe

interop = sv._bindery._interop

# StubProbes.MakeProbeObject kinds.
HELLO, LIST, THROWER, HASH_MINUS_ONE, MEMORY_STREAM, POINT, BOXED_INT, NULL_TO_STRING, DECIMAL = range(9)
# ObjectProbes.MakeObject kinds.
EQUALS_NULL, ITEM, OTHER_ITEM = range(3)


# The extension module itself; PyDLL keeps the GIL held and raises a pending exception.
module_lib = ctypes.PyDLL(sv.__file__)
_pythonapi_decref = ctypes.pythonapi.Py_DecRef
_pythonapi_decref.argtypes = [ctypes.c_void_p]
_pythonapi_decref.restype = None


def take_new_ref(address):
    """The object behind a new reference returned as an address (None for null); the
    returned reference is released, so the caller keeps exactly one."""
    if not address:
        return None
    obj = ctypes.cast(address, ctypes.py_object).value
    _pythonapi_decref(address)
    return obj


def module_function(name, restype, *argtypes):
    fn = getattr(module_lib, name)
    fn.restype = restype
    fn.argtypes = list(argtypes)
    return fn


def call_new_ref(name, *args, **kw):
    """Calls an exported function that returns a new reference; argument types are
    py_object unless given as argtypes=[...]."""
    argtypes = kw.get("argtypes") or [ctypes.py_object] * len(args)
    fn = module_function(name, ctypes.c_void_p, *argtypes)
    return take_new_ref(fn(*args))


handle_type_id = managed_probe("StubProbes", "HandleTypeId", ctypes.c_int64, ctypes.c_void_p)
_write_handle = managed_probe("ObjectProbes", "WriteHandle", ctypes.c_void_p, ctypes.c_void_p,
                              ctypes.c_int64)
_try_write_handle = managed_probe("ObjectProbes", "TryWriteHandle", ctypes.c_int, ctypes.c_void_p,
                                  ctypes.c_int64, ctypes.POINTER(ctypes.c_void_p))

SENTINEL = 0x5A5A5A5A


def write_handle(handle, type_id):
    """Managed code hands the handle over through write row 1."""
    return take_new_ref(_write_handle(handle, type_id))


def try_write_handle(handle, type_id):
    """Managed code hands the handle over through the type-object row: (result, object, or
    SENTINEL when the row left the out slot untouched)."""
    out = ctypes.c_void_p(SENTINEL)
    rc = _try_write_handle(handle, type_id, ctypes.byref(out))
    if out.value == SENTINEL:
        return rc, SENTINEL
    return rc, take_new_ref(out.value)


def make_handle(kind, cls="StubProbes", method="MakeProbeObject"):
    return _svprobe.make_handle(cls, method, kind)


def wrap(kind, type=None, cls="StubProbes", method="MakeProbeObject"):
    """A new wrapper (default type _IDisposableWrapper) of a new stand-in object."""
    return _svprobe.wrap_handle(make_handle(kind, cls, method), type or interop._IDisposableWrapper)


def live_handles():
    return _svprobe.handle_counts()[0]


# ---------------------------------------------------------------------------------------
# The type registry (PyWrpTypesMap), through its exported members.
# ---------------------------------------------------------------------------------------
_registry_instance = module_function("_ZN13PyWrpTypesMap12get_instanceEv", ctypes.c_void_p)
_registry_add_name = module_function("_ZN13PyWrpTypesMap3addEPKDsP11_typeobject", None,
                                     ctypes.c_void_p, ctypes.c_char_p, ctypes.py_object)
_registry_find_id = module_function("_ZN13PyWrpTypesMap4findElRP11_typeobject", ctypes.c_bool,
                                    ctypes.c_void_p, ctypes.c_int64, ctypes.POINTER(ctypes.c_void_p))
_registry_find_weak = module_function("_ZN13PyWrpTypesMap9find_weakElRP11_typeobject", ctypes.c_bool,
                                      ctypes.c_void_p, ctypes.c_int64, ctypes.POINTER(ctypes.c_void_p))


def register(managed_name, type):
    """Registers `type` under a managed full name, as module initialisation does."""
    _registry_add_name(_registry_instance(), (managed_name + "\0").encode("utf-16-le"), type)


def _found(finder, type_id):
    out = ctypes.c_void_p(0)
    if not finder(_registry_instance(), type_id, ctypes.byref(out)):
        return False, None
    return True, (ctypes.cast(out.value, ctypes.py_object).value if out.value else None)


def find_id(type_id):
    """(has an entry, type) of the id cache."""
    return _found(_registry_find_id, type_id)


def find_weak(type_id):
    """(has an entry, type or None) of the weak id cache."""
    return _found(_registry_find_weak, type_id)


def handle_of(wrapper):
    """The managed handle a wrapper holds (read without any test)."""
    out = ctypes.c_void_p(0)
    fn = module_function("fn_py_unknown_to_clr_unknown", ctypes.c_int, ctypes.py_object,
                         ctypes.POINTER(ctypes.c_void_p))
    fn(wrapper, ctypes.byref(out))
    return out.value or 0
