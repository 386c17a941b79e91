"""Checks of the sibling stand-ins themselves (orlask.fallow, .specularium, .basalt): the
version-object layout, the switches, the capsule entries as C functions, BytesAsStream."""
import ctypes
import io
import os
import subprocess
import sys
import textwrap
import unittest

import orlask.basalt as basalt
import orlask.fallow as fallow
import orlask.specularium as specularium

_api = ctypes.pythonapi
_api.PyCapsule_Import.restype = ctypes.c_void_p
_api.PyCapsule_Import.argtypes = [ctypes.c_char_p, ctypes.c_int]

CAST_NEW = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_int, ctypes.c_void_p)
TO_PY = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.c_void_p)
TO_CLR = ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object, ctypes.POINTER(ctypes.c_void_p))


def entry(capsule, number, proto):
    """Entry `number` (1-based) of a capsule's pointer array, as a callable."""
    table = _api.PyCapsule_Import(capsule.encode(), 0)
    return proto(ctypes.c_void_p.from_address(table + (number - 1) * ctypes.sizeof(ctypes.c_void_p)).value)


def run_child(code, **env):
    full = dict(os.environ)
    full.update(env)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=full,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True, timeout=60)


class VersionObjects(unittest.TestCase):
    def test_layout_values_and_hash(self):
        v = fallow.VERSION
        header = ctypes.sizeof(ctypes.c_ssize_t) + ctypes.sizeof(ctypes.c_void_p)
        self.assertEqual(type(v).__name__, "_ModuleVersionType")
        self.assertEqual(type(v).__basicsize__, header + 16 + ctypes.sizeof(ctypes.c_void_p))
        self.assertEqual(ctypes.c_int32.from_address(id(v) + header + 8).value, 3)  # patch
        for mod in (fallow, specularium):
            self.assertEqual((mod.VERSION.major, mod.VERSION.minor, mod.VERSION.patch,
                              mod.VERSION.sub, str(mod.VERSION)), (24, 5, 3, 0, "24.5.3.0"))
            self.assertEqual(str(mod._BACKWARD_COMPATIBILITY_THRESHOLD), "22.6.0.0")
        make = fallow._native.make_version
        self.assertEqual(hash(make(25, 6, 0, 0, "25.6.0.0")), 1988684922)
        self.assertEqual(hash(make(22, 6, 0, 0, "22.6.0.0")), -310175499)
        self.assertTrue(make(24, 5, 3, 1, "a") > make(24, 5, 3, 0, "b"))
        self.assertNotEqual(fallow.VERSION, specularium.VERSION)  # different types
        with self.assertRaises(TypeError):
            type(v)()

    def test_switches(self):
        # Each case runs in its own process; the child prints what the packages expose.
        probe = """
            import sys
            try:
                import orlask.%s as m
            except BaseException as e:
                print(type(e).__name__); sys.exit()
            def show(name):
                v = getattr(m, name, None)
                if v is None:
                    return "-"
                text = v if isinstance(v, str) else getattr(v, "view", None)
                if text is None:
                    text = "%%d.%%d.%%d.%%d" %% (v.major, v.minor, v.patch, v.sub)
                return "%%s:%%s:%%d" %% (type(v).__name__, text, type(v).__basicsize__)
            caps = [n for n in ("_C_APIF", "_C_APIT_Object", "_C_APIT_Type", "_C_APIT_Enum") if hasattr(m, n)]
            print(show("VERSION"), show("_BACKWARD_COMPATIBILITY_THRESHOLD"), ",".join(caps))
        """
        cases = [
            ("fallow", {}, "_ModuleVersionType:24.5.3.0:40 _ModuleVersionType:22.6.0.0:40 _C_APIF"),
            ("fallow", {"SVSTUB_FALLOW_VERSION": "24.5.2.9", "SVSTUB_FALLOW_THRESHOLD": "-1.0.0.2147483647"},
             "_ModuleVersionType:24.5.2.9:40 _ModuleVersionType:-1.0.0.2147483647:40 _C_APIF"),
            ("fallow", {"SVSTUB_FALLOW_OMIT": "version,CAPSULE"}, "- _ModuleVersionType:22.6.0.0:40 "),
            ("fallow", {"SVSTUB_FALLOW_VERSION_KIND": "str", "SVSTUB_FALLOW_THRESHOLD_KIND": "short"},
             "str:24.5.3.0:%d _ModuleVersionType:22.6.0.0:32 _C_APIF" % str.__basicsize__),
            ("fallow", {"SVSTUB_FALLOW_VERSION_KIND": "slots", "SVSTUB_FALLOW_THRESHOLD_KIND": "renamed"},
             "_ModuleVersionType:24.5.3.0:40 _OtherVersionType:22.6.0.0:40 _C_APIF"),
            ("fallow", {"SVSTUB_FALLOW_OMIT": "PACKAGE"}, "ModuleNotFoundError"),
            ("fallow", {"SVSTUB_FALLOW_RAISE": "broken"}, "RuntimeError"),
            ("fallow", {"SVSTUB_FALLOW_VERSION": "24.5.3"}, "ValueError"),
            ("fallow", {"SVSTUB_FALLOW_OMIT": "CAPSULES"}, "ValueError"),
            ("specularium", {"SVSTUB_SPECULARIUM_OMIT": "THRESHOLD,CAPSULE_TYPE"},
             "_ModuleVersionType:24.5.3.0:40 - _C_APIT_Object,_C_APIT_Enum"),
            ("specularium", {"SVSTUB_SPECULARIUM_OMIT": "CAPSULE"}, "_ModuleVersionType:24.5.3.0:40 _ModuleVersionType:22.6.0.0:40 "),
            ("basalt", {"SVSTUB_BASALT_OMIT": "PACKAGE"}, "ModuleNotFoundError"),
        ]
        for pkg, env, expected in cases:
            with self.subTest(pkg=pkg, env=env):
                r = run_child(probe % pkg, **env)
                self.assertEqual(r.stdout.strip("\n"), expected, r.stderr)
        r = run_child("import orlask.basalt as b; print(hasattr(b, 'BytesAsStream'))",
                      SVSTUB_BASALT_OMIT="BytesAsStream")
        self.assertEqual(r.stdout.strip(), "False", r.stderr)


class Capsules(unittest.TestCase):
    def tearDown(self):
        fallow.cast_result_hook = None
        specularium.translate_hook = None

    def test_cast_result_borrows_and_tells_null_from_none(self):
        cast = entry("orlask.fallow._C_APIF", 1, CAST_NEW)
        value = object()
        before = sys.getrefcount(value)
        r = cast(7, id(value))
        self.assertEqual(r, (7, value, False))
        self.assertEqual(sys.getrefcount(value), before + 1)  # the result holds its own
        del r
        self.assertEqual(sys.getrefcount(value), before)
        self.assertEqual(cast(0, None), fallow.CastOpResult(0, None, True))
        self.assertEqual(cast(1, id(None)), fallow.CastOpResult(1, None, False))

        def fail(*args):
            raise ZeroDivisionError("injected")
        fallow.cast_result_hook = fail
        with self.assertRaises(ZeroDivisionError):
            cast(1, None)

    def test_translator_refuses_non_wrappers_quietly(self):
        translate = entry("orlask.specularium._C_APIT_Object", 3, TO_CLR)

        class LookAlike(object):  # heap type with the marker: not a wrapper
            _orlask_clr_host = None
            __slots__ = ("handle",)
        out = ctypes.c_void_p(0)
        for obj in (None, 5, "s", LookAlike(), io.BytesIO()):
            with self.subTest(obj=type(obj).__name__):
                self.assertEqual(translate(obj, ctypes.byref(out)), 0)
                self.assertIsNone(out.value)

        def fail(obj):
            raise KeyError("filter")
        specularium.translate_hook = fail
        with self.assertRaises(KeyError):
            specularium._native._translate(5)

    def test_type_and_enum_converters_without_runtime(self):
        # Null handles give None; a real handle needs the bridge, which is absent here.
        r = run_child("""
            import ctypes, orlask.specularium as s
            from test_siblings_standins import entry, TO_PY
            for cap in ("Type", "Enum"):
                conv = entry("orlask.specularium._C_APIT_" + cap, 2, TO_PY)
                print(conv(None))
                try:
                    conv(0x1234)
                except RuntimeError as e:
                    print("FreeInstance" in str(e))
        """, PYTHONPATH=os.path.dirname(__file__) + os.pathsep + os.environ.get("PYTHONPATH", ""))
        self.assertEqual(r.stdout.split(), ["None", "True"] * 2, r.stderr)

    def test_never_called_slots_abort_loudly(self):
        for capsule, number in (("orlask.fallow._C_APIF", 2), ("orlask.specularium._C_APIT_Type", 1),
                                ("orlask.specularium._C_APIT_Object", 2)):
            with self.subTest(capsule=capsule, entry=number):
                r = run_child("""
                    import ctypes, resource, orlask.fallow, orlask.specularium
                    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # no core file
                    from test_siblings_standins import entry, TO_PY
                    entry(%r, %d, TO_PY)(None)
                """ % (capsule, number),
                    PYTHONPATH=os.path.dirname(__file__) + os.pathsep + os.environ.get("PYTHONPATH", ""))
                self.assertNotEqual(r.returncode, 0)
                self.assertIn("'%s' entry %d (array index %d) must never be called"
                              % (capsule, number, number - 1), r.stderr)


class BytesAsStreamTest(unittest.TestCase):
    def test_file_methods(self):
        s = basalt.BytesAsStream(b"hello")
        self.assertNotIsInstance(s, (io.IOBase, io.RawIOBase, io.BufferedIOBase))
        self.assertIs(s.closed, False)
        self.assertEqual((s.readable(), s.writable(), s.seekable()), (True, True, True))
        buf = bytearray(3)
        self.assertEqual(s.readinto(buf), 3)
        buf.extend(b"x")  # fails with BufferError if a view of buf were still held
        self.assertEqual(bytes(buf), b"helx")
        self.assertEqual(s.read(), b"lo")
        self.assertEqual(s.readinto(bytearray(4)), 0)
        self.assertEqual(s.seek(-2, 2), 3)
        data = bytearray(b"LO!")
        self.assertEqual(s.write(memoryview(data)), 3)
        data.extend(b"?")
        self.assertEqual((s.tell(), s.getvalue()), (6, b"helLO!"))
        self.assertEqual(s.seek(8), 8)
        s.write(b"Z")
        self.assertEqual(s.getvalue(), b"helLO!\0\0Z")
        self.assertEqual(s.truncate(4), 4)
        self.assertEqual((s.tell(), s.getvalue()), (9, b"helL"))
        self.assertEqual((s.seek(-100, 1), s.read(2)), (0, b"he"))
        with self.assertRaises(ValueError):
            s.seek(-1)
        s.close()
        self.assertIs(s.closed, True)
        for call in (s.readable, s.tell, s.flush, lambda: s.seek(0), lambda: s.write(b"")):
            with self.assertRaises(ValueError):
                call()
        self.assertEqual(s.getvalue(), b"helL")


if __name__ == "__main__":
    unittest.main()
