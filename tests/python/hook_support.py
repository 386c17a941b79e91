"""Shared by the test_hook_* and test_service_* modules (no tests of its own): the managed
hook probes, which make the objects Python cannot construct and hand them out through
write row 1, install recording hooks and read what they recorded."""
import ctypes

from support import managed_probe
from object_support import take_new_ref

# HookProbes.Make kinds.
DATA, AREA, CELL_ERROR, CELL_ERROR_GAP, SERVICE, UNREGISTERED_AREA, DATA_WITH_UNREGISTERED, \
    SINGLE_CELL, ERROR_AREA = range(9)
# HookProbes.Install kinds.
ENGINE, MONITOR, ECHO_CACHE = range(3)

_make = managed_probe("HookProbes", "Make", ctypes.c_void_p, ctypes.c_int)
_install = managed_probe("HookProbes", "Install", None, ctypes.c_int)
_take_log = managed_probe("HookProbes", "TakeLog", ctypes.c_void_p)
release_echoes = managed_probe("HookProbes", "ReleaseEchoes", ctypes.c_int)


def make(kind):
    """A new managed object of the kind, as the registry types it."""
    return take_new_ref(_make(kind))


def install(kind):
    """Installs a recording hook in VellumWorkbook."""
    _install(kind)


def take_log():
    """The lines the recording hooks wrote since the last call."""
    text = take_new_ref(_take_log())
    return text.split("\n") if text else []
