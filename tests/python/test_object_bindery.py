"""The sub-modules `_bindery` and `_bindery._interop`: how they are reached, the types they
hold in registration order, and the marker entries of those types."""
import sys
import unittest

import orlask.sheetvellum as sv

INTEROP = "orlask.sheetvellum._bindery._interop"
# Registration order of the built-in wrapper types (types of later work join in place).
ORDER = ["_IDisposableWrapper", "_IterWrapper", "_IterableWrapper", "_IColWrapper", "_IListWrapper",
         "_RoColBaseWrapper", "_ColBaseWrapper", "_ArrayWrapper", "_ArrListWrapper", "_ShlBufferView",
         "_StreamWrapper"]
PRESENT_NOW = ORDER[:5]
INTERFACES = {
    "_IColWrapper": ["_IterableWrapper"],
    "_IListWrapper": ["_IterableWrapper", "_IColWrapper"],
    "_RoColBaseWrapper": ["_IterableWrapper", "_IColWrapper"],
    "_ColBaseWrapper": ["_IterableWrapper", "_IColWrapper", "_IListWrapper"],
    "_ArrayWrapper": ["_IterableWrapper", "_IColWrapper", "_IListWrapper"],
    "_ArrListWrapper": ["_IterableWrapper", "_IColWrapper", "_IListWrapper"],
    "_StreamWrapper": ["_IDisposableWrapper"],
}
MISSING = object()


class BinderyTest(unittest.TestCase):
    def setUp(self):
        self.interop = sv._bindery._interop
        self.names = [k for k, v in vars(self.interop).items() if isinstance(v, type)]

    def test_reached_as_attributes_only(self):
        self.assertEqual(sv._bindery.__name__, "orlask.sheetvellum._bindery")
        self.assertEqual(self.interop.__name__, INTEROP)
        self.assertIs(sv._bindery._interop, self.interop)
        for name in ("orlask.sheetvellum._bindery", INTEROP):
            self.assertNotIn(name, sys.modules)

    def test_types_in_registration_order(self):
        for name in PRESENT_NOW:
            self.assertIn(name, self.names)
        self.assertEqual(self.names, [n for n in ORDER if n in self.names])
        for name in self.names:
            t = getattr(self.interop, name)
            self.assertEqual((t.__module__, t.__name__), (INTEROP, name))

    def test_marker_entries(self):
        for name in self.names:
            own = vars(getattr(self.interop, name))
            expected = INTERFACES.get(name)
            for key in ("_additional_interfaces", "_implicit_interfaces"):
                if expected is None:
                    self.assertNotIn(key, own, name)
                else:
                    self.assertEqual(own[key], set(getattr(self.interop, n) for n in expected), name)
            marker = MISSING if name == "_ShlBufferView" else None
            self.assertIs(own.get("_orlask_clr_host", MISSING), marker, name)
            self.assertIs(own.get("_orlask_clr_castable_obj", MISSING), marker, name)

    def test_wrapper_types_are_closed(self):
        for name in PRESENT_NOW:
            t = getattr(self.interop, name)
            self.assertIsNone(t.__doc__)
            with self.assertRaises(TypeError):
                type("Sub", (t,), {})


if __name__ == "__main__":
    unittest.main()
