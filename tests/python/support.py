"""Helpers shared by the Python tests: running a fresh interpreter with the staged
module, reading the exception chain of its import or of a call, binding messages, the
argument records, exception-text assertions, and managed probes."""
import contextlib
import ctypes
import json
import os
import signal
import subprocess
import sys

_CHILD = r"""
import json, sys
PRELUDE
try:
    import orlask.sheetvellum as sv
except BaseException as e:
    chain = []
    while e is not None:
        chain.append({"type": type(e).__name__, "text": str(e),
                      "context_is_cause": e.__context__ is e.__cause__,
                      "suppress_context": bool(e.__suppress_context__)})
        e = e.__cause__
    print(json.dumps(chain))
    sys.exit(0)
print(json.dumps([]))
"""


HERE = os.path.dirname(os.path.abspath(__file__))


def child_env(**switches):
    """The environment of this process without stand-in switches, plus `switches`."""
    env = dict((k, v) for k, v in os.environ.items() if not k.startswith("SVSTUB_"))
    env.update(switches)
    return env


def tests_env(**switches):
    """child_env(**switches) with this folder first on PYTHONPATH, for a child that imports
    the test helpers."""
    env = child_env(**switches)
    env["PYTHONPATH"] = HERE + os.pathsep + env.get("PYTHONPATH", "")
    return env


def run_python(code, env=None, exe=None, timeout=None):
    """Runs `code` in a fresh interpreter; returns (exit status, stdout, stderr). A child
    still running after `timeout` seconds is killed and fails the test."""
    p = subprocess.Popen([exe or sys.executable, "-c", code], env=env if env is not None
                         else child_env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         universal_newlines=True)
    try:
        out, err = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        p.kill()
        out, err = p.communicate()
        raise AssertionError("child still running after %ss\nstdout: %s\nstderr: %s"
                             % (timeout, out, err))
    return p.returncode, out, err


def import_chain(prelude="", env=None, **switches):
    """Imports the module in a fresh interpreter: [] on success, else the exception chain
    from the outermost error down, following __cause__."""
    code = _CHILD.replace("PRELUDE", prelude)
    status, out, err = run_python(code, env if env is not None else child_env(**switches))
    if status != 0:
        raise AssertionError("child failed (%s): %s" % (status, err))
    return json.loads(out.strip().splitlines()[-1])


INTEROP_NS = "Orlask.Bindery.Interop."
ASSEMBLY = "WrpInterop.Orlask.SheetVellum"
# The stand-in's test probes live in an assembly of their own.
PROBE_ASSEMBLY = "Orlask.StandIn.Probes"


def binding_message(cls, method, rc):
    """The text of a table that failed to bind; `cls` is the managed class's full name."""
    return ("While initializing the host for the '%s (Assembly=%s)' type, an error occurred - "
            "Method '%s' not found (error=%d)" % (cls, ASSEMBLY, method, rc))


def outcome(fn, *args, **kwargs):
    """["ok", result] or [exception type name, text], for a child's JSON report."""
    try:
        r = fn(*args, **kwargs)
    except Exception as e:  # noqa: BLE001 (every failure is part of the report)
        return [type(e).__name__, str(e)]
    return ["ok", r if isinstance(r, (type(None), bool, int, str, list)) else repr(r)]


def outcome_chain(fn, *args, **kwargs):
    """"ok", or the exception chain from the outermost error down following __cause__:
    [[type name, text, raised from the next link], ...]."""
    try:
        fn(*args, **kwargs)
    except Exception as e:  # noqa: BLE001
        links = []
        while e is not None:
            links.append([type(e).__name__, str(e), e.__cause__ is not None and e.__cause__ is e.__context__])
            e = e.__cause__
        return links
    return "ok"


class _DlInfo(ctypes.Structure):
    _fields_ = [("fname", ctypes.c_char_p), ("fbase", ctypes.c_void_p),
                ("sname", ctypes.c_char_p), ("saddr", ctypes.c_void_p)]


def row_function(address):
    """The name of the function that a callback row at `address` runs: the function that its
    thunk enters, or the symbol that starts there when it is no thunk; None when no symbol
    starts there."""
    info = _DlInfo()
    if not ctypes.CDLL(None).dladdr(ctypes.c_void_p(address), ctypes.byref(info)) \
            or info.saddr != address or not info.sname:
        return None
    name = info.sname.decode()
    thunk = "_ZN15PyShCallbackRowIXadL_Z"
    if name.startswith(thunk):
        digits = len(name) - len(name[len(thunk):].lstrip("0123456789"))
        length = int(name[len(thunk):digits])
        return name[digits:digits + length]
    return name


class VariantArg(ctypes.Structure):
    """The argument record: a kind and a payload (handle or object address)."""
    _fields_ = [("kind", ctypes.c_int32), ("payload", ctypes.c_void_p)]


class PyStringArg(ctypes.Structure):
    """A borrowed view of a str: `length` code points of `width` bytes at `data` (-1: None)."""
    _fields_ = [("length", ctypes.c_int32), ("width", ctypes.c_int32), ("data", ctypes.c_void_p)]


class PyObjectOutArg(ctypes.Structure):
    """The out-record of a managed object: its handle and its managed type id."""
    _fields_ = [("handle", ctypes.c_void_p), ("type_id", ctypes.c_int64)]


class PyCollectionArg(ctypes.Structure):
    """The record of a managed object handed over with its kind and managed type id."""
    _fields_ = [("kind", ctypes.c_int32), ("payload", ctypes.c_void_p), ("type_id", ctypes.c_int64)]


_INTERRUPT_HOOKS = r"""
import enum, io, json, re, signal, sys, threading, types  # re before IntFlag is replaced
_real_intflag = enum.IntFlag

_kind = KIND

def _stop():
    if _kind == "sigint":
        signal.pthread_kill(threading.get_ident(), signal.SIGINT)
    else:
        raise _kind("stop")

class _Finder(object):
    def find_spec(self, name, path=None, target=None):
        if name == WHERE:
            _stop()
        return None

class _Fallow(types.ModuleType):
    @property
    def VERSION(self):
        _stop()

def _intflag(name, pairs):
    if name == WHERE:
        _stop()
    return _real_intflag(name, pairs)

def unhook():
    sys.meta_path.remove(_finder)
    enum.IntFlag = _real_intflag
    if sys.modules.get("orlask.fallow") is _fallow:
        del sys.modules["orlask.fallow"]

_finder, _fallow = _Finder(), _Fallow("orlask.fallow")
sys.meta_path.insert(0, _finder)
enum.IntFlag = _intflag
if WHERE == "VERSION":
    sys.modules["orlask.fallow"] = _fallow
"""


@contextlib.contextmanager
def children_take_sigint():
    """Children started in this block take SIGINT as an interpreter does by default, also
    when this process ignores it (as a run started in the background does): an ignored
    signal stays ignored across exec, a handled one is reset to the default."""
    old = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        yield
    finally:
        if old is not None:
            signal.signal(signal.SIGINT, old)


def interrupt_prelude(where, kind="sigint"):
    """Code for a child that stops the module's import in one window: `where` is
    "orlask.specularium" (asked of the import system, before the host starts), "VERSION"
    (read from orlask.fallow) or an enumeration's name (made by enum.IntFlag once the host
    has started). `kind` "sigint" sends SIGINT to the importing thread, whose handler raises
    KeyboardInterrupt in the Python code that runs next; otherwise it names the exception
    type raised there. The child calls unhook() to take the hooks away."""
    kind = repr(kind) if kind == "sigint" else kind
    return _INTERRUPT_HOOKS.replace("WHERE", repr(where)).replace("KIND", kind)


def outer_import_error(code):
    return "One or more errors occurred while loading the module 'orlask.sheetvellum' (%i)" % code


# Texts holding a lone surrogate, in a 2-byte and a 4-byte wide str.
LONE_SURROGATES = ("a\ud800b", "\U0001F600\udcfe")


def kept_text_refusal(value, what):
    """The refusal of a uid or text setting (`what`) holding a lone surrogate."""
    return ("cannot use %r as %s: it holds a lone surrogate, which .NET would give back as another text "
            "(U+FFFD in JSON and UTF-8)" % (value, what))


class RaisesText(object):
    def assertRaisesText(self, exc, text, fn, *args, **kwargs):
        """Asserts that fn(*args, **kwargs) raises `exc` with the text `text` (None: any
        text); returns the exception."""
        with self.assertRaises(exc) as caught:
            fn(*args, **kwargs)
        if text is not None:
            self.assertEqual(str(caught.exception), text)
        return caught.exception


class ChainAssertions(object):
    def assertChain(self, chain, expected):
        """expected: [(type name, text or None for any), ...] from the outermost error;
        every listed link must be raised from the next one."""
        got = [(link["type"], link["text"]) for link in chain]
        self.assertGreaterEqual(len(got), len(expected), got)
        for (gtype, gtext), (etype, etext) in zip(got, expected):
            self.assertEqual(gtype, etype, got)
            if etext is not None:
                self.assertEqual(gtext, etext)
        for link in chain[:len(expected) - 1]:
            self.assertTrue(link["context_is_cause"], chain)
            self.assertTrue(link["suppress_context"], chain)


class HandleAccounting(object):
    """Mixin for test classes that hand managed objects to Python: after the class's tests
    and a garbage collection, the stand-in's live handles are back where they started and
    no handle was freed twice or unknown."""

    @classmethod
    def setUpClass(cls):
        import gc
        import orlask.sheetvellum  # noqa: F401  (starts the runtime)
        import _svprobe
        gc.collect()
        cls._handles_at_start = _svprobe.handle_counts()
        super(HandleAccounting, cls).setUpClass()

    @classmethod
    def tearDownClass(cls):
        import gc
        import _svprobe
        super(HandleAccounting, cls).tearDownClass()
        gc.collect()
        live, bad = _svprobe.handle_counts()
        start_live, start_bad = cls._handles_at_start
        if (live, bad) != (start_live, start_bad):
            raise AssertionError("managed handles: %d live (was %d), %d bad frees (was %d)"
                                 % (live, start_live, bad, start_bad))


_wrapper_library = []


def managed_entry_address(cls, method):
    """The native entry point of Orlask.Bindery.Interop.<cls>.<method> in the stand-in
    assembly, bound through the wrapper library the module has loaded."""
    import ctypes
    if not _wrapper_library:
        lib = ctypes.CDLL("liborlask.embed.coreclrwrap.so", mode=os.RTLD_NOLOAD | os.RTLD_NOW)
        lib.coreclr_wrap_create_delegate.argtypes = (
            ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p))
        lib.coreclr_wrap_create_delegate.restype = ctypes.c_int
        _wrapper_library.append(lib)
    fn = ctypes.c_void_p()
    rc = _wrapper_library[0].coreclr_wrap_create_delegate(
        PROBE_ASSEMBLY.encode(), ("Orlask.Bindery.Interop." + cls).encode(),
        method.encode(), ctypes.byref(fn))
    if rc != 0 or not fn.value:
        raise RuntimeError("cannot bind %s.%s (rc %d)" % (cls, method, rc))
    return fn.value


def managed_probe(cls, method, restype, *argtypes):
    """A managed probe as a ctypes function called with the interpreter lock held, so an
    error it leaves pending is raised."""
    import ctypes
    return ctypes.PYFUNCTYPE(restype, *argtypes)(managed_entry_address(cls, method))
