"""The scan of the CPython versions to build and test: a missing one is named, and fails
the run under CI, where every version must be built and tested. The CI entry is strict
whatever the CI system sets, and a test run's environment is its own."""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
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

    def test_ci_entry_is_strict_whatever_the_ci_system_sets(self):
        # A tree of its own: .ci/run and lib.sh, with a scripts/test that says whether it
        # runs under CI's strict checks.
        tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tree)
        os.makedirs(os.path.join(tree, "scripts"))
        os.makedirs(os.path.join(tree, ".ci"))
        shutil.copy2(os.path.join(ROOT, ".ci", "run"), os.path.join(tree, ".ci"))
        shutil.copy2(os.path.join(ROOT, "scripts", "lib.sh"), os.path.join(tree, "scripts"))
        test = os.path.join(tree, "scripts", "test")
        with open(test, "w") as f:
            f.write('#!/usr/bin/env bash\n. "$(dirname "$0")/lib.sh"\n'
                    'if sv_in_ci; then echo strict; else echo lenient; fi\n')
        os.chmod(test, 0o755)
        for ci in (None, "false", "true"):
            with self.subTest(CI=ci):
                self.assertEqual(run(os.path.join(tree, ".ci", "run"), ci), (0, "strict\n", ""))

    def test_test_run_environment_is_its_own(self):
        # What a machine or a user may set that would steer the interpreters, the runtime
        # or the locale is gone; what the run needs is kept.
        show = (". scripts/lib.sh && sv_test_env && env | grep -E "
                "'^(PYTHON|LC_|LANG|TZ|DOTNET_|COREHOST_|SV_|CI=|HOME=)' | sort")
        env = {"PYTHONUNBUFFERED": "1", "PYTHONPATH": "/nowhere", "PYTHONIOENCODING": "latin-1",
               "LANG": "de_DE.ISO-8859-1", "LC_NUMERIC": "de_DE", "TZ": "Pacific/Chatham",
               "DOTNET_gcServer": "1", "DOTNET_ROOT": "/opt/dotnet", "COREHOST_TRACE": "1",
               "SV_DEBUG_CHECKS": "1"}
        status, out, err = run("env %s bash -c %s" % (
            " ".join("%s=%s" % kv for kv in sorted(env.items())), shlex.quote(show)), "true")
        self.assertEqual(status, 0, err)
        lines = out.splitlines()
        self.assertEqual([l for l in lines if l.startswith(("PYTHON", "LANG", "LC_", "TZ"))],
                         ["LC_ALL=C.UTF-8", "TZ=UTC"])
        for kept in ("CI=true", "DOTNET_ROOT=/opt/dotnet", "SV_VERSIONS=%s 3.99" % PRESENT,
                     "HOME=" + os.environ["HOME"]):
            self.assertIn(kept, lines)
        for gone in ("DOTNET_gcServer", "COREHOST_TRACE", "SV_DEBUG_CHECKS"):
            self.assertFalse([l for l in lines if l.startswith(gone + "=")], gone)


if __name__ == "__main__":
    unittest.main()
