"""scripts/check_format on a small tree of its own: a file clang-format would change fails
the check by name, and clang-format missing, or of another major version than the one
.clang-format names, fails the check under CI and skips it otherwise."""
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# What the script runs besides clang-format.
_TOOLS = ("bash", "cat", "dirname", "git", "nproc", "sed", "sort", "xargs", "find")


def _fitted():
    """The clang-format executable of the version .clang-format names, or None."""
    with open(os.path.join(ROOT, ".clang-format")) as f:
        want = [line.split(":")[1].strip() for line in f if line.startswith("# clang-format major version:")][0]
    for name in ("clang-format-" + want, "clang-format"):
        exe = shutil.which(name)
        if exe and ("version %s." % want) in subprocess.check_output([exe, "--version"], universal_newlines=True):
            return exe
    return None


class CheckFormatTest(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tree)
        os.makedirs(os.path.join(self.tree, "scripts"))
        os.makedirs(os.path.join(self.tree, "runtime"))
        os.makedirs(os.path.join(self.tree, "bin"))
        for rel in ("scripts/check_format", "scripts/lib.sh", ".clang-format"):
            shutil.copy(os.path.join(ROOT, rel), os.path.join(self.tree, rel))
        for tool in _TOOLS:
            os.symlink(shutil.which(tool), os.path.join(self.tree, "bin", tool))

    def check(self, source, clang_format, ci):
        """Runs the check on runtime/a.cpp holding `source` with PATH holding the tools and
        `clang_format` ("fitted", "other": a clang-format of another major version, or
        None); returns (status, output)."""
        with open(os.path.join(self.tree, "runtime", "a.cpp"), "w") as f:
            f.write(source)
        exe = os.path.join(self.tree, "bin", "clang-format")
        if os.path.lexists(exe):
            os.remove(exe)
        if clang_format == "fitted":
            os.symlink(_fitted(), exe)
        elif clang_format == "other":
            with open(exe, "w") as f:
                f.write("#!/bin/sh\necho 'clang-format version 99.0.1'\n")
            os.chmod(exe, 0o755)
        env = dict(os.environ, PATH=os.path.join(self.tree, "bin"))
        env.pop("CI", None)
        if ci:
            env["CI"] = "true"
        p = subprocess.Popen([os.path.join(self.tree, "bin", "bash"), "scripts/check_format"], cwd=self.tree,
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        out = p.communicate(timeout=300)[0]
        return p.returncode, out

    def test_missing_or_other_version(self):
        for clang_format, found in ((None, "clang-format 14 not found"),
                                    ("other", "clang-format 99 found, but .clang-format is fitted to 14")):
            for ci in (False, True):
                with self.subTest(clang_format=clang_format, ci=ci):
                    status, out = self.check("int x;\n", clang_format, ci)
                    self.assertIn(found, out)
                    self.assertIn("apt-get install clang-format-14", out)
                    self.assertEqual(status, 1 if ci else 0, out)

    @unittest.skipUnless(_fitted(), "the clang-format version .clang-format names is not installed")
    def test_formatting(self):
        status, out = self.check("int x;\n", "fitted", True)
        self.assertEqual(status, 0, out)
        self.assertIn("1 C/C++ files formatted", out)
        status, out = self.check("int  x;\n", "fitted", True)
        self.assertEqual(status, 1, out)
        self.assertIn("1 file(s) not formatted; run: clang-format -i runtime/a.cpp", out)


if __name__ == "__main__":
    unittest.main()
