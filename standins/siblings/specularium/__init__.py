"""Stand-in for the sibling package orlask.specularium: version objects and the capsules
"orlask.specularium._C_APIT_Object", "._C_APIT_Type" and "._C_APIT_Enum".
Switches: SVSTUB_SPECULARIUM_* (see README.md of the stand-ins).
"""
from . import _switches

_OMIT_TOKENS = ("VERSION", "THRESHOLD", "CAPSULE", "CAPSULE_OBJECT", "CAPSULE_TYPE",
                "CAPSULE_ENUM", "PACKAGE")
_switches.check_importable("SPECULARIUM", __name__, _OMIT_TOKENS)
_omit = _switches.omitted("SPECULARIUM", _OMIT_TOKENS)

from . import _native  # noqa: E402


class ClrType(object):
    """A managed System.Type as the Type converter hands it to Python. The handle has
    already been freed; it is kept only as the value the converter received. name is the
    managed string form of the type (its full name), or None."""
    __slots__ = ("handle", "name")

    def __init__(self, handle, name):
        self.handle = handle
        self.name = name

    def __eq__(self, other):
        if not isinstance(other, ClrType):
            return NotImplemented
        return self.name == other.name

    def __ne__(self, other):
        r = self.__eq__(other)
        return r if r is NotImplemented else not r

    def __hash__(self):
        return hash(self.name)

    def __repr__(self):
        return "<ClrType %s>" % (self.name,)


class ClrEnumValue(object):
    """A managed enumeration value (a boxed System.Enum) as the Enum converter hands it to
    Python. The handle has already been freed; text is the value's managed string form."""
    __slots__ = ("handle", "text")

    def __init__(self, handle, text):
        self.handle = handle
        self.text = text

    def __repr__(self):
        return "<ClrEnumValue %s>" % (self.text,)


# Tests may set these. type_hook(handle, name) and enum_hook(handle, text) replace the
# default results (handle 0 stands for a null handle); an exception they raise makes the
# converter return null with it. translate_hook(obj) runs before the translator's own test:
# a falsy result refuses, an exception refuses with that exception pending.
type_hook = None
enum_hook = None
translate_hook = None


def _make_type(handle, name):
    hook = type_hook
    if hook is not None:
        return hook(handle, name)
    return ClrType(handle, name) if handle else None


def _make_enum(handle, text):
    hook = enum_hook
    if hook is not None:
        return hook(handle, text)
    return ClrEnumValue(handle, text) if handle else None


def _translate_filter(obj):
    hook = translate_hook
    return True if hook is None else hook(obj)


_native._install(_make_type, _make_enum, _translate_filter)

_switches.publish_versions(globals(), _native, "SPECULARIUM", _omit)
for _name in ("Object", "Type", "Enum"):
    if "CAPSULE" not in _omit and "CAPSULE_" + _name.upper() not in _omit:
        globals()["_C_APIT_" + _name] = _native.make_capsule(_name)
del _name, _omit
