"""The scan of the CPython versions to build and test: a missing one is named, and fails
the run under CI, where every version must be built and tested."""
import os
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PRESENT = "%d.%d" % sys.version_info[:2]


def run(command, ci):
    env = dict(os.environ, SV_VERSIONS="%s 3.99" % PRESENT)
    env.pop("CI", None)
    if ci is not None:
        env["CI"] = ci
    p = subprocess.Popen(["bash", "-c", command], cwd=ROOT, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, universal_newlines=True)
    out, err = p.communicate(timeout=120)
    return p.returncode, out, err


class ScanTest(unittest.TestCase):
    def test_missing_version(self):
        scan = ". scripts/lib.sh && sv_scan_pythons"
        for ci, fails in ((None, False), ("false", False), ("true", True), ("1", True)):
            with self.subTest(CI=ci):
                status, out, err = run(scan, ci)
                self.assertIn("CPython MISSING (not built, not tested): 3.99", out)
                self.assertEqual(status != 0, fails, out + err)
                if fails:
                    self.assertIn("CPython 3.99 not installed", err)

    def test_build_stops_under_ci(self):
        status, out, err = run("scripts/build", "true")
        self.assertNotEqual(status, 0)
        self.assertIn("CPython 3.99 not installed", err)
        self.assertNotIn("staged in", out)


if __name__ == "__main__":
    unittest.main()
