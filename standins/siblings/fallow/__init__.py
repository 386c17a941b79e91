"""Stand-in for the sibling package orlask.fallow: version objects and the cast-result
capsule "orlask.fallow._C_APIF". Switches: SVSTUB_FALLOW_* (see README.md of the stand-ins).
"""
import collections

from . import _switches

_OMIT_TOKENS = ("VERSION", "THRESHOLD", "CAPSULE", "PACKAGE")
_switches.check_importable("FALLOW", __name__, _OMIT_TOKENS)
_omit = _switches.omitted("FALLOW", _OMIT_TOKENS)

from . import _native  # noqa: E402

# The result of a cast built-in. value is None both for a null value (is_null True: not
# castable, or no value) and for the None object (is_null False: a cast of a null handle).
CastOpResult = collections.namedtuple("CastOpResult", "code value is_null")

# Tests may set this to a callable (code, value, is_null) -> result; an exception it raises
# makes the capsule entry return null with that exception.
cast_result_hook = None


def _make_cast_result(code, value, is_null):
    hook = cast_result_hook
    if hook is not None:
        return hook(code, value, is_null)
    return CastOpResult(code, value, is_null)


_native._install(_make_cast_result)

_switches.publish_versions(globals(), _native, "FALLOW", _omit)
if "CAPSULE" not in _omit:
    _C_APIF = _native.make_capsule()

del _omit
