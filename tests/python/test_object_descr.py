"""Descriptors and method objects, made through the module's constructors around method
and property definitions whose functions record how they were called."""
import ctypes
import gc
import unittest
import weakref

import orlask.sheetvellum as sv
from object_support import call_new_ref

METH_VARARGS, METH_KEYWORDS, METH_NOARGS, METH_O, METH_STATIC = 0x1, 0x2, 0x4, 0x8, 0x20
NULL = "NULL"


class PyMethodDef(ctypes.Structure):
    _fields_ = [("ml_name", ctypes.c_char_p), ("ml_meth", ctypes.c_void_p),
                ("ml_flags", ctypes.c_int), ("ml_doc", ctypes.c_char_p)]


class PyGetSetDef(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("get", ctypes.c_void_p), ("set", ctypes.c_void_p),
                ("doc", ctypes.c_char_p), ("closure", ctypes.c_void_p)]


def borrowed(address):
    return ctypes.cast(address, ctypes.py_object).value if address else NULL


_cfunction = ctypes.CFUNCTYPE(ctypes.py_object, ctypes.c_void_p, ctypes.c_void_p)
_cfunction_kw = ctypes.CFUNCTYPE(ctypes.py_object, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)

# Recording functions: each returns what it received (null pointers as NULL).
_keep = []


def _record(name):
    fn = _cfunction(lambda self, arg: (name, borrowed(self), borrowed(arg)))
    _keep.append(fn)
    return ctypes.cast(fn, ctypes.c_void_p).value


def _record_kw(name):
    fn = _cfunction_kw(lambda self, args, kwds: (name, borrowed(self), borrowed(args), borrowed(kwds)))
    _keep.append(fn)
    return ctypes.cast(fn, ctypes.c_void_p).value


def method_def(name, flags, doc=None, keywords=True):
    if flags & (METH_NOARGS | METH_O):
        meth = _record(name)
    else:
        meth = _record_kw(name) if keywords else _record(name)
    d = PyMethodDef(name.encode(), meth, flags, doc.encode() if doc is not None else None)
    _keep.append(d)
    return d


def _getter(name):
    fn = _cfunction(lambda self, closure: (name, borrowed(self), closure))
    _keep.append(fn)
    return ctypes.cast(fn, ctypes.c_void_p).value


def getset_def(name, doc=None):
    d = PyGetSetDef(name.encode(), _getter(name), None, doc.encode() if doc is not None else None, 77)
    _keep.append(d)
    return d


def new(constructor, *args):
    argtypes = [ctypes.py_object] + [ctypes.c_void_p] * (len(args) - 1)
    converted = [args[0]] + [ctypes.addressof(a) if a is not None else None for a in args[1:]]
    return call_new_ref(constructor, *converted, argtypes=argtypes)


class Owner(object):
    pass


class SubOwner(Owner):
    pass


TYPE_OF = method_def("_type_of", METH_NOARGS | METH_STATIC)
CAST_TO = method_def("_cast_to", METH_O | METH_STATIC, "casts")
GET_TYPE = method_def("get_type", METH_NOARGS, "")
CAST_FROM = method_def("_cast_from", METH_O)
GENERAL = method_def("general", METH_VARARGS | METH_KEYWORDS)
STATIC_GENERAL = method_def("static_general", METH_VARARGS | METH_KEYWORDS | METH_STATIC)
POSITIONAL = method_def("positional", METH_VARARGS, keywords=False)
MIX_CLASS = method_def("mix", METH_NOARGS | METH_STATIC)
MIX_INSTANCE = method_def("mix", METH_NOARGS, "instance side")
FIELD = getset_def("cache_imp", "the cache")
BARE_FIELD = getset_def("plain")

Owner._type_of = new("PyShDescr_NewStaticMethod", Owner, TYPE_OF)
Owner._cast_to = new("PyShDescr_NewStaticMethod", Owner, CAST_TO)
Owner.get_type = new("PyShDescr_NewInstanceMethod", Owner, GET_TYPE)
Owner._cast_from = new("PyShDescr_NewInstanceMethod", Owner, CAST_FROM)
Owner.general = new("PyShDescr_NewInstanceMethod", Owner, GENERAL)
Owner.static_general = new("PyShDescr_NewStaticMethod", Owner, STATIC_GENERAL)
Owner.positional = new("PyShDescr_NewInstanceMethod", Owner, POSITIONAL)
Owner.mix = new("PyShDescr_NewMixedMethod", Owner, MIX_CLASS, MIX_INSTANCE)
Owner.cache_imp = new("PyShDescr_NewStaticField", Owner, FIELD)
Owner.plain = new("PyShDescr_NewStaticField", Owner, BARE_FIELD)


class DescriptorAccessTest(unittest.TestCase):
    def test_static_methods_through_class_and_instance(self):
        o = Owner()
        self.assertEqual(Owner._type_of(), ("_type_of", NULL, NULL))
        self.assertEqual(o._type_of(), ("_type_of", NULL, NULL))
        self.assertIs(Owner._type_of, o._type_of)  # the prebuilt method object
        self.assertEqual(Owner._cast_to(5), ("_cast_to", NULL, 5))
        self.assertEqual(Owner.static_general(1, k=2), ("static_general", NULL, (1,), {"k": 2}))

    def test_instance_methods_link_to_the_instance(self):
        o, sub = Owner(), SubOwner()
        self.assertEqual(o.get_type(), ("get_type", o, NULL))
        self.assertEqual(sub.get_type(), ("get_type", sub, NULL))
        self.assertEqual(Owner.get_type(o), ("get_type", o, NULL))
        self.assertEqual(o._cast_from(3), ("_cast_from", o, 3))
        self.assertEqual(Owner._cast_from(o, 3), ("_cast_from", o, 3))

    def test_general_routine_passes_every_argument_after_self(self):
        o = Owner()
        self.assertEqual(o.general(1, 2, k=3), ("general", o, (1, 2), {"k": 3}))
        self.assertEqual(o.general(), ("general", o, (), NULL))
        self.assertEqual(Owner.general(o, 1, 2, k=3), ("general", o, (1, 2), {"k": 3}))
        self.assertEqual(Owner.general(o), ("general", o, (), NULL))
        self.assertEqual(o.positional(1, 2), ("positional", o, (1, 2)))

    def test_mixed_method(self):
        o = Owner()
        self.assertIs(Owner.mix, Owner.mix)
        self.assertEqual(Owner.mix(), ("mix", NULL, NULL))
        self.assertEqual(o.mix(), ("mix", o, NULL))
        self.assertEqual(Owner.__dict__["mix"].__doc__, "instance side")

    def test_static_field_calls_the_getter_without_an_object(self):
        self.assertEqual(Owner.cache_imp, ("cache_imp", NULL, 77))
        self.assertEqual(Owner().cache_imp, ("cache_imp", NULL, 77))

    def test_descriptor_get_checks(self):
        d = Owner.__dict__
        self.assertEqual(d["cache_imp"].__get__(Owner()), ("cache_imp", NULL, 77))
        for name in ("cache_imp", "_type_of", "get_type", "mix"):
            with self.assertRaises(TypeError) as cm:
                d[name].__get__(None, 1)
            self.assertEqual(str(cm.exception),
                             "descriptor '%s' needs a type, not 'int', as arg 2" % name)
        for name in ("get_type", "mix"):
            with self.assertRaises(TypeError) as cm:
                d[name].__get__(1)
            self.assertEqual(str(cm.exception),
                             "descriptor '%s' for 'Owner' objects doesn't apply to a 'int' object" % name)


class CallCheckTest(unittest.TestCase):
    def check(self, call, text):
        with self.assertRaises(TypeError) as cm:
            call()
        self.assertEqual(str(cm.exception), text)

    def test_argument_texts(self):
        o = Owner()
        cases = [
            (lambda: Owner._type_of(1), "_type_of() takes no arguments (1 given)"),
            (lambda: Owner._type_of(x=1), "_type_of() takes no keyword arguments"),
            (lambda: Owner._cast_to(), "_cast_to() takes exactly one argument (0 given)"),
            (lambda: Owner._cast_to(1, 2), "_cast_to() takes exactly one argument (2 given)"),
            (lambda: Owner._cast_to(1, x=2), "_cast_to() takes no keyword arguments"),
            (lambda: o.get_type(1), "get_type() takes no arguments (1 given)"),
            (lambda: o.get_type(x=1), "get_type() takes no keyword arguments"),
            (lambda: Owner.get_type(), "unbound method get_type() needs a 'self' argument"),
            (lambda: Owner.get_type(1), "descriptor 'get_type' for 'Owner' objects doesn't apply to a 'int' object"),
            (lambda: Owner.get_type(o, 1, 2), "get_type() takes no arguments (2 given)"),
            (lambda: Owner._cast_from(o), "_cast_from() takes exactly one argument (0 given)"),
            (lambda: Owner._cast_from(o, 1, x=2), "_cast_from() takes no keyword arguments"),
            (lambda: Owner.general(), "unbound method general() needs a 'self' argument"),
            (lambda: Owner.general("x"), "descriptor 'general' for 'Owner' objects doesn't apply to a 'str' object"),
            (lambda: o.positional(k=1), "positional() takes no keyword arguments"),
        ]
        for call, text in cases:
            self.check(call, text)
        # An empty keyword dictionary counts as no keywords.
        self.assertEqual(o.get_type(**{}), ("get_type", o, NULL))


class MethodObjectTest(unittest.TestCase):
    def test_equality_and_hash(self):
        a, b = Owner(), Owner()
        self.assertEqual(a.get_type, a.get_type)
        self.assertEqual(hash(a.get_type), hash(a.get_type))
        self.assertNotEqual(a.get_type, b.get_type)
        self.assertNotEqual(a.get_type, a._cast_from)
        self.assertEqual(Owner.get_type, Owner.get_type)
        self.assertIs(a.get_type == 1, False)
        with self.assertRaises(TypeError):
            a.get_type < a.get_type

    def test_reprs(self):
        o = Owner()
        self.assertEqual(repr(o.get_type), "<extension method get_type of Owner object at %#x>" % id(o))
        for m in (Owner.get_type, Owner._type_of):
            self.assertIsInstance(repr(m), str)
        d = Owner.__dict__
        self.assertEqual(repr(d["cache_imp"]), "<attribute 'cache_imp' of 'Owner' objects>")
        for name in ("_type_of", "get_type", "mix"):
            self.assertEqual(repr(d[name]), "<method '%s' of 'Owner' objects>" % name)

    def test_docs(self):
        d = Owner.__dict__
        self.assertEqual(d["cache_imp"].__doc__, "the cache")
        self.assertIsNone(d["plain"].__doc__)
        self.assertEqual(d["_cast_to"].__doc__, "casts")
        self.assertIsNone(d["get_type"].__doc__)  # empty text
        self.assertIsNone(d["_cast_from"].__doc__)
        self.assertEqual(Owner._cast_to.__doc__, "casts")
        self.assertIsNone(Owner().get_type.__doc__)
        with self.assertRaises(AttributeError):
            d["cache_imp"].__doc__ = "x"

    def test_weak_reference_dies_with_the_method_object(self):
        o = Owner()
        m = o.get_type
        r = weakref.ref(m)
        self.assertIs(r(), m)
        del m
        gc.collect()
        self.assertIsNone(r())

    def test_method_object_keeps_its_self_alive(self):
        o = Owner()
        r = weakref.ref(o)
        m = o.get_type
        del o
        gc.collect()
        self.assertIsNotNone(r())
        self.assertEqual(m(), ("get_type", r(), NULL))


class DescriptorTypesTest(unittest.TestCase):
    def test_types_cannot_be_made_or_subclassed(self):
        d = Owner.__dict__
        types = [type(d[n]) for n in ("cache_imp", "get_type", "_type_of", "mix")] + [type(Owner.get_type)]
        names = ["_FieldDescrType", "_InstanceMethodDescrType", "_StaticMethodDescrType",
                 "_MixMethodDescrType", "_MethodObjectType"]
        self.assertEqual([t.__name__ for t in types], names)
        for t in types:
            self.assertEqual(t.__module__, "orlask.sheetvellum")
            with self.assertRaises(TypeError):
                t()
            with self.assertRaises(TypeError):
                type("Sub", (t,), {})
        self.assertIs(sv._FieldDescrType, types[0])
        self.assertIs(sv._MixMethodDescrType, types[3])


if __name__ == "__main__":
    unittest.main()
