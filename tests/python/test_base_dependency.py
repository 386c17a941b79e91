"""The import of the sibling packages under the version rule, one subprocess per case.

The stand-in packages take their versions and missing pieces from SVSTUB_<PKG>_*
variables (see standins/siblings). Each case imports orlask.sheetvellum in a fresh
interpreter and reports the exception chain it got, following __cause__.
"""
import unittest

from support import ChainAssertions, import_chain, outer_import_error

_PREFIX = "Unable to import module dependencies. Cannot import the %s module. "
_REF = "24.5.3.0"


_outer = outer_import_error


def _too_old(pkg, found):
    return (_PREFIX + "The %s module found has a version ('%s') that is lower than the "
            "referenced version of that module ('%s').") % (pkg, pkg, found, _REF)


def _threshold_too_high(pkg, found, threshold):
    return (_PREFIX + "The installed version of the module ('%s') is not compatible with the "
            "referenced vesion of the module ('%s'). The installed version of the module is "
            "not compatible with the module versions < '%s'. Update dendend module "
            "'orlask.sheetvellum' to a latest version.") % (pkg, found, _REF, threshold)


def _no_version(pkg):
    return (_PREFIX + "The %s module found does not have 'VERSION' attribute to check version "
            "compatibility.") % (pkg, pkg)


def _no_threshold(pkg):
    return (_PREFIX + "The %s module found does not have 'BACKWARD_COMPATIBILITY_THRESHOLD' "
            "attribute to check version compatibility.") % (pkg, pkg)


def _not_a_version(pkg, attr, type_name):
    return (_PREFIX + "The %s module found has a '%s' attribute that is not a version object "
            "('%s').") % (pkg, pkg, attr, type_name)


def _not_importable(pkg):
    return (_PREFIX + "The module not found or errors occurred while initializing it.") % pkg


SPEC = "orlask.specularium"
FALL = "orlask.fallow"


class DependencyRuleTest(ChainAssertions, unittest.TestCase):
    def test_accepted(self):
        cases = [
            ("defaults (threshold below the referenced version)", {}),
            ("version and threshold equal to the referenced version",
             {"SVSTUB_FALLOW_VERSION": _REF, "SVSTUB_FALLOW_THRESHOLD": _REF,
              "SVSTUB_SPECULARIUM_VERSION": _REF, "SVSTUB_SPECULARIUM_THRESHOLD": _REF}),
            ("newer version, negative threshold parts compare signed",
             {"SVSTUB_FALLOW_VERSION": "2147483647.0.0.0",
              "SVSTUB_FALLOW_THRESHOLD": "-1.0.0.0"}),
        ]
        for name, switches in cases:
            with self.subTest(name):
                self.assertEqual(import_chain(**switches), [])

    def test_refused_by_version_rule(self):
        # (switches, outer code, dependency error text)
        cases = [
            ({"SVSTUB_FALLOW_VERSION": "24.5.2.9"}, -1008, _too_old(FALL, "24.5.2.9")),
            ({"SVSTUB_SPECULARIUM_VERSION": "24.5.3.-1"}, -1009,
             _too_old(SPEC, "24.5.3.-1")),
            ({"SVSTUB_SPECULARIUM_VERSION": "24.5.3.1",
              "SVSTUB_SPECULARIUM_THRESHOLD": "24.5.3.1"}, -1009,
             _threshold_too_high(SPEC, "24.5.3.1", "24.5.3.1")),
            ({"SVSTUB_FALLOW_VERSION": "30.0.0.0", "SVSTUB_FALLOW_THRESHOLD": "25.0.0.0"},
             -1008, _threshold_too_high(FALL, "30.0.0.0", "25.0.0.0")),
            # The version is checked before the threshold is read.
            ({"SVSTUB_FALLOW_VERSION": "1.0.0.0", "SVSTUB_FALLOW_OMIT": "THRESHOLD"}, -1008,
             _too_old(FALL, "1.0.0.0")),
        ]
        for switches, code, text in cases:
            with self.subTest(switches=switches):
                chain = import_chain(**switches)
                self.assertChain(chain, [("ImportError", _outer(code)), ("ImportError", text)])
                # The rule's messages replace the pending error instead of chaining.
                self.assertEqual(len(chain), 2, chain)

    def test_missing_or_wrong_version_attributes(self):
        cases = [
            ({"SVSTUB_FALLOW_OMIT": "VERSION"}, -1008, _no_version(FALL)),
            ({"SVSTUB_SPECULARIUM_OMIT": "THRESHOLD"}, -1009, _no_threshold(SPEC)),
            # Version objects of another shape are refused before anything reads them.
            ({"SVSTUB_FALLOW_VERSION_KIND": "str"}, -1008,
             _not_a_version(FALL, "VERSION", "str")),
            ({"SVSTUB_SPECULARIUM_VERSION_KIND": "short"}, -1009,
             _not_a_version(SPEC, "VERSION", "orlask.specularium._ModuleVersionType")),
            ({"SVSTUB_FALLOW_VERSION_KIND": "renamed"}, -1008,
             _not_a_version(FALL, "VERSION", "orlask.fallow._OtherVersionType")),
            ({"SVSTUB_FALLOW_VERSION_KIND": "slots"}, -1008,
             _not_a_version(FALL, "VERSION", "_ModuleVersionType")),
            ({"SVSTUB_SPECULARIUM_THRESHOLD_KIND": "slots"}, -1009,
             _not_a_version(SPEC, "BACKWARD_COMPATIBILITY_THRESHOLD", "_ModuleVersionType")),
        ]
        for switches, code, text in cases:
            with self.subTest(switches=switches):
                chain = import_chain(**switches)
                self.assertChain(chain, [("ImportError", _outer(code)), ("ImportError", text)])
                self.assertEqual(len(chain), 2, chain)

    def test_package_not_importable(self):
        cases = [
            ({"SVSTUB_SPECULARIUM_OMIT": "PACKAGE"}, -1009, SPEC, "ModuleNotFoundError"),
            ({"SVSTUB_FALLOW_OMIT": "PACKAGE"}, -1008, FALL, "ModuleNotFoundError"),
            ({"SVSTUB_FALLOW_RAISE": "fallow is broken"}, -1008, FALL, "RuntimeError"),
        ]
        for switches, code, pkg, cause in cases:
            with self.subTest(switches=switches):
                chain = import_chain(**switches)
                self.assertChain(chain, [("ImportError", _outer(code)),
                                         ("ImportError", _not_importable(pkg)),
                                         (cause, None)])

    def test_missing_capsule(self):
        cases = [
            ({"SVSTUB_FALLOW_OMIT": "CAPSULE"}, -1008, "orlask.fallow._C_APIF"),
            ({"SVSTUB_SPECULARIUM_OMIT": "CAPSULE_OBJECT"}, -1009,
             "orlask.specularium._C_APIT_Object"),
            ({"SVSTUB_SPECULARIUM_OMIT": "CAPSULE_TYPE"}, -1009,
             "orlask.specularium._C_APIT_Type"),
            ({"SVSTUB_SPECULARIUM_OMIT": "CAPSULE_ENUM"}, -1009,
             "orlask.specularium._C_APIT_Enum"),
        ]
        for switches, code, capsule in cases:
            with self.subTest(switches=switches):
                chain = import_chain(**switches)
                self.assertChain(chain, [("ImportError", _outer(code)),
                                         ("ImportError", "can't import capsule '%s'" % capsule),
                                         ("AttributeError", None)])

    def test_specularium_checked_before_fallow(self):
        chain = import_chain(SVSTUB_SPECULARIUM_VERSION="1.0.0.0",
                              SVSTUB_FALLOW_VERSION="1.0.0.0")
        self.assertChain(chain, [("ImportError", _outer(-1009)),
                                 ("ImportError", _too_old(SPEC, "1.0.0.0"))])


if __name__ == "__main__":
    unittest.main()
