"""Per-process switches of the sibling stand-ins, read from SVSTUB_<PKG>_* variables.

The same file is staged into each stand-in package; README.md lists the switches.
"""
import os

DEFAULT_VERSION = "24.5.3.0"
DEFAULT_THRESHOLD = "22.6.0.0"
VERSION_KINDS = ("native", "str", "short", "renamed", "slots")


def _get(pkg, key):
    return os.environ.get("SVSTUB_%s_%s" % (pkg, key), "").strip()


def omitted(pkg, allowed):
    """The set of OMIT tokens; an unknown token fails loudly."""
    tokens = set(t.strip().upper() for t in _get(pkg, "OMIT").split(",") if t.strip())
    unknown = tokens - set(allowed)
    if unknown:
        raise ValueError("SVSTUB_%s_OMIT: unknown token(s) %s; allowed: %s"
                         % (pkg, ", ".join(sorted(unknown)), ", ".join(allowed)))
    return tokens


def check_importable(pkg, name, allowed):
    """Makes the package import fail when the switches ask for it."""
    if "PACKAGE" in omitted(pkg, allowed):
        raise ModuleNotFoundError("No module named '%s' (SVSTUB_%s_OMIT=PACKAGE)" % (name, pkg),
                                  name=name)
    text = _get(pkg, "RAISE")
    if text:
        raise RuntimeError(text)


def _parse(pkg, key, default):
    text = _get(pkg, key) or default
    parts = text.split(".")
    try:
        nums = [int(p) for p in parts]
    except ValueError:
        nums = []
    if len(nums) != 4 or not all(-2 ** 31 <= n < 2 ** 31 for n in nums):
        raise ValueError("SVSTUB_%s_%s: expected four 32-bit integers a.b.c.d, got %r"
                         % (pkg, key, text))
    return nums, text


class _ModuleVersionType(object):
    """A Python look-alike: the right name and, with three slots, the right basic size
    (header + 24 bytes) on 64-bit builds, but not the layout."""
    __slots__ = ("_first", "_second", "view")

    def __init__(self, text):
        self._first = None
        self._second = None
        self.view = text

    def __str__(self):
        return self.view


def version_object(native, pkg, key, default):
    """VERSION or THRESHOLD as the switches give it."""
    nums, text = _parse(pkg, key, default)
    kind = (_get(pkg, key + "_KIND") or "native").lower()
    if kind not in VERSION_KINDS:
        raise ValueError("SVSTUB_%s_%s_KIND: unknown kind %r; allowed: %s"
                         % (pkg, key, kind, ", ".join(VERSION_KINDS)))
    if kind == "str":
        return text
    if kind == "slots":
        return _ModuleVersionType(text)
    return native.make_version(nums[0], nums[1], nums[2], nums[3], text, kind)


def publish_versions(ns, native, pkg, omit):
    if "VERSION" not in omit:
        ns["VERSION"] = version_object(native, pkg, "VERSION", DEFAULT_VERSION)
    if "THRESHOLD" not in omit:
        ns["_BACKWARD_COMPATIBILITY_THRESHOLD"] = version_object(
            native, pkg, "THRESHOLD", DEFAULT_THRESHOLD)
