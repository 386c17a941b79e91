"""The module's version attributes (_ModuleVersionType) and get_pyinstaller_hook_dirs()."""
import json
import os
import subprocess
import sys
import unittest

import orlask.sheetvellum as sv


def _child_env(**switches):
    """The inherited environment without stand-in switches, plus the given ones."""
    env = dict((k, v) for k, v in os.environ.items() if not k.startswith("SVSTUB_"))
    env.update(switches)
    return env


class VersionAttributeTest(unittest.TestCase):
    def test_values_text_and_repr(self):
        cases = [
            (sv.VERSION, (25, 6, 0, 0), "25.6.0.0"),
            (sv._BACKWARD_COMPATIBILITY_THRESHOLD, (22, 6, 0, 0), "22.6.0.0"),
        ]
        for obj, numbers, text in cases:
            with self.subTest(text=text):
                self.assertIs(type(obj), sv._ModuleVersionType)
                self.assertEqual((obj.major, obj.minor, obj.patch, obj.sub), numbers)
                self.assertEqual(obj.view, text)
                self.assertIs(type(obj.view), str)
                self.assertEqual(str(obj), text)
                self.assertEqual(repr(obj),
                                 "<orlask.sheetvellum._ModuleVersionType: %s>" % text)

    def test_type_shape(self):
        tp = sv._ModuleVersionType
        self.assertEqual(tp.__name__, "_ModuleVersionType")
        self.assertEqual(tp.__module__, "orlask.sheetvellum")
        self.assertIsNone(tp.__doc__)
        props = [n for n in tp.__dict__ if not n.startswith("__")]
        self.assertEqual(props, ["major", "minor", "patch", "sub", "view"])
        for name in props:
            self.assertIsNone(tp.__dict__[name].__doc__)

    def test_read_only_not_constructible_not_subclassable(self):
        for name in ("major", "minor", "patch", "sub", "view"):
            with self.subTest(name=name):
                with self.assertRaises(AttributeError):
                    setattr(sv.VERSION, name, 1)
        with self.assertRaisesRegex(TypeError, "cannot create"):
            sv._ModuleVersionType()
        with self.assertRaisesRegex(TypeError, "not an acceptable base type"):
            type("Sub", (sv._ModuleVersionType,), {})

    def test_hash_vectors(self):
        # 32-bit FNV-1a over the little-endian numbers, read as signed.
        self.assertEqual(hash(sv.VERSION), 1988684922)
        self.assertEqual(hash(sv._BACKWARD_COMPATIBILITY_THRESHOLD), -310175499)
        self.assertEqual(len({sv.VERSION, sv.VERSION}), 1)

    def test_ordering(self):
        v, t = sv.VERSION, sv._BACKWARD_COMPATIBILITY_THRESHOLD
        self.assertEqual([v > t, v >= t, v < t, v <= t, v == t, v != t],
                         [True, True, False, False, False, True])
        self.assertEqual([v == v, v != v, v <= v, v >= v, v < v, v > v],
                         [True, False, True, True, False, False])
        self.assertEqual(sorted([v, t]), [t, v])

    def test_other_operands_are_not_implemented(self):
        v = sv.VERSION
        self.assertFalse(v == (25, 6, 0, 0))
        self.assertTrue(v != (25, 6, 0, 0))
        self.assertFalse(v == "25.6.0.0")
        for other in ((25, 6, 0, 0), 25, "25.6.0.0"):
            with self.subTest(other=other):
                with self.assertRaises(TypeError):
                    v < other
                with self.assertRaises(TypeError):
                    other >= v

    def test_sibling_version_of_equal_value_is_another_type(self):
        # fallow's VERSION set to the module's own version: same numbers and text, but the
        # comparison is answered only between objects of exactly this module's type.
        code = (
            "import json, orlask.sheetvellum as sv, orlask.fallow as f\n"
            "v, o = sv.VERSION, f.VERSION\n"
            "try:\n"
            "    v < o\n"
            "    lt = 'no error'\n"
            "except TypeError:\n"
            "    lt = 'TypeError'\n"
            "print(json.dumps([o.view == v.view, v == o, v != o, lt]))\n")
        out = subprocess.check_output(
            [sys.executable, "-c", code],
            env=_child_env(SVSTUB_FALLOW_VERSION="25.6.0.0"), universal_newlines=True)
        self.assertEqual(json.loads(out), [True, False, True, "TypeError"])


class PyInstallerHookDirsTest(unittest.TestCase):
    def test_hook_dirs(self):
        dirs = sv.get_pyinstaller_hook_dirs()
        base = os.path.dirname(sv.__file__)
        self.assertEqual(dirs, [
            os.path.join(base, "__pyinstaller"),
            os.path.join(base, "sheetvellum", "__pyinstaller"),
            os.path.join(base, "specularium", "__pyinstaller"),
            os.path.join(base, "fallow", "__pyinstaller"),
            os.path.join(base, "basalt", "__pyinstaller"),
        ])
        self.assertIsNot(dirs, sv.get_pyinstaller_hook_dirs())

    def test_takes_no_arguments(self):
        with self.assertRaises(TypeError):
            sv.get_pyinstaller_hook_dirs(1)


if __name__ == "__main__":
    unittest.main()
