"""Importing the module: the attributes it gains, how a failure to start the .NET side
reaches Python, a retried import, and the layout without folder variables."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from support import (ChainAssertions, binding_message, child_env, import_chain, outer_import_error,
                     run_python)

OBJECT_HOST = "Orlask.Bindery.Interop.ObjectHost"
EXCHANGE_HOST = "Orlask.Bindery.Interop.ExchangeHost"


class ImportTest(unittest.TestCase):
    def test_module_attributes(self):
        import orlask.sheetvellum as sv
        for name in ("_ModuleVersionType", "VERSION", "_BACKWARD_COMPATIBILITY_THRESHOLD",
                     "__package__", "get_pyinstaller_hook_dirs"):
            self.assertTrue(hasattr(sv, name), name)
        self.assertEqual(sv.__package__, "orlask.sheetvellum")
        self.assertEqual(str(sv.VERSION), "25.6.0.0")
        self.assertEqual(str(sv._BACKWARD_COMPATIBILITY_THRESHOLD), "22.6.0.0")
        self.assertIs(type(sv.VERSION), sv._ModuleVersionType)


class StartFailureTest(ChainAssertions, unittest.TestCase):
    """Every failure to start the host or bind the bridge is ImportError -1007 with the
    original cause below it."""

    def test_host_and_bridge_failures(self):
        empty = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, empty)
        cases = [
            ("runtime cannot be loaded", {"SVSTUB_WRAP_FAIL_LOAD": "1"},
             ("RuntimeError", "init coreclr wap")),
            ("domain not created", {"SVSTUB_WRAP_INIT_RC": "-1"}, ("RuntimeError", None)),
            ("bridge entry point refused",
             {"SVSTUB_WRAP_REFUSE": EXCHANGE_HOST + ":InitServices=-2146233069"},
             ("TypeError", binding_message(EXCHANGE_HOST, "InitServices", -2146233069))),
            ("object host entry point refused",
             {"SVSTUB_WRAP_REFUSE": OBJECT_HOST + ":Dispose=-1"},
             ("TypeError", binding_message(OBJECT_HOST, "Dispose", -1))),
        ]
        for name, switches, cause in cases:
            with self.subTest(name):
                chain = import_chain(**switches)
                self.assertChain(chain, [("ImportError", outer_import_error(-1007)), cause])
        chain = import_chain(**{"SVSTUB_WRAP_INIT_RC": "-1"})
        self.assertTrue(chain[1]["text"].startswith(
            "coreclr_initialize failed (0xffffffff) [<APP_DOMAIN_NAME>='OrlaskCLRHostDomain',"
            "<HOST_EXE_PATH>='"), chain[1]["text"])
        self.assertIn(",<TRUSTED_PLATFORM_ASSEMBLIES>='',<APP_PATHS>='", chain[1]["text"])

        # No wrapper library where the folders point: the loader's reason is named.
        env = child_env(NETCORE_WRAPPER_NETCORE_DIR_orlask=empty)
        exe_dir = os.path.dirname(os.path.realpath(sys.executable))
        chain = import_chain(env=env)
        self.assertChain(chain, [("ImportError", outer_import_error(-1007)), ("RuntimeError", None)])
        self.assertTrue(chain[1]["text"].startswith("DynamicLibrary::load: "), chain[1]["text"])
        self.assertIn(os.path.join(exe_dir, "liborlask.embed.coreclrwrap.so"), chain[1]["text"])

    def test_retried_import_repeats_the_bridge_start(self):
        journal = tempfile.NamedTemporaryFile(delete=False)
        journal.close()
        self.addCleanup(os.unlink, journal.name)
        # The first attempt fails before the host starts, the second binds everything,
        # registers the callbacks and runs InitServices; ObjectHost is refused, so a third
        # attempt repeats the registration and fails the same way.
        code = r"""
import sys
sys.modules["orlask.specularium"] = None
try:
    import orlask.sheetvellum
except ImportError as e:
    print("first", e, "|", type(e.__cause__).__name__)
del sys.modules["orlask.specularium"]
for attempt in ("second", "third"):
    try:
        import orlask.sheetvellum
    except ImportError as e:
        print(attempt, e, "|", e.__cause__)
"""
        env = child_env(SVSTUB_MANAGED_JOURNAL=journal.name,
                        SVSTUB_WRAP_REFUSE=OBJECT_HOST + ":GetStcType=-7")
        status, out, err = run_python(code, env)
        self.assertEqual(status, 0, err)
        lines = out.splitlines()
        self.assertEqual(lines[0], "first " + outer_import_error(-1009) + " | ImportError")
        for attempt, line in zip(("second", "third"), lines[1:]):
            self.assertEqual(line, "%s %s | %s" % (attempt, outer_import_error(-1007),
                                                 binding_message(OBJECT_HOST, "GetStcType", -7)))
        with open(journal.name) as f:
            calls = [l.strip() for l in f]
        registration = ["ExchangeHost.SetExceptionCallback",
                        "ExchangeHost.SetCatchAndClearErrorCallback",
                        "ExchangeHost.SetU16StrBuilderCallback",
                        "ExchangeHost.SetPyStrBuilderCallback",
                        "ExchangeHost.SetPyUnraisableStrBuilderCallback",
                        "ExchangeHost.SetPyObjApiCallbacks",
                        "ExchangeHost.SetPyStaticCallbacks",
                        "ExchangeHost.SetPyGenericCallbacks",
                        "ExchangeHost.SetPyBytesBuilderCallback",
                        "ExchangeHost.InitServices"]
        self.assertEqual(calls, registration * 2)


class CppExceptionTest(ChainAssertions, unittest.TestCase):
    """A C++ exception thrown by the wrapper library inside module initialisation ends the
    import with its ImportError, and one thrown while a class binds at a call raises there:
    never a crash."""

    def test_thrown_during_import(self):
        cases = [
            ("load", "RuntimeError"),
            ("initialize", "RuntimeError"),
            (EXCHANGE_HOST + ":SetPyStaticCallbacks", "TypeError"),
            (OBJECT_HOST + ":Dispose", "TypeError"),
        ]
        for entry, kind in cases:
            with self.subTest(entry):
                chain = import_chain(SVSTUB_WRAP_THROW=entry)
                self.assertChain(chain, [("ImportError", outer_import_error(-1007)),
                                         (kind, "coreclr wrap stand-in: %s threw" % entry)])

    def test_thrown_while_a_class_binds(self):
        entry = "WrpNs_Orlask.WrpNs_SheetVellum.WrpCs_VellumWo_AB11F15D:ctor_000_VellumWorkbook"
        code = r"""
import orlask.sheetvellum as sv
for attempt in range(2):
    try:
        sv.VellumWorkbook()
    except TypeError as e:
        print(type(e).__name__, e)
print("alive")
"""
        status, out, err = run_python(code, child_env(SVSTUB_WRAP_THROW=entry))
        self.assertEqual(status, 0, err)
        self.assertEqual(out.splitlines(), ["TypeError coreclr wrap stand-in: %s threw" % entry] * 2
                         + ["alive"])


class LayoutWithoutVariablesTest(unittest.TestCase):
    """With neither folder variable set, the runtime, the wrapper and the interop assembly
    are found beside the interpreter executable."""

    def test_everything_beside_the_executable(self):
        stage = os.environ["NETCORE_WRAPPER_NETCORE_DIR_orlask"]
        netcore = [os.path.join(stage, d) for d in os.listdir(stage) if d.startswith("netcore")]
        assemblies = os.path.join(os.environ["NETCORE_WRAPPER_ASSEMBLY_DIR_orlask"], "sheetvellum")
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        venv = os.path.join(root, "venv")
        subprocess.check_call([sys.executable, "-m", "venv", "--copies", "--without-pip", venv])
        bindir = os.path.join(venv, "bin")
        for folder in netcore + [assemblies]:
            for name in os.listdir(folder):
                target = os.path.join(bindir, name)
                if not os.path.exists(target):
                    os.symlink(os.path.realpath(os.path.join(folder, name)), target)
        env = child_env()
        del env["NETCORE_WRAPPER_NETCORE_DIR_orlask"]
        del env["NETCORE_WRAPPER_ASSEMBLY_DIR_orlask"]
        env["COREHOST_TRACE"] = "1"
        exe = os.path.join(bindir, os.path.basename(sys.executable))
        # The version goes to stderr: the host's trace has stdout, and how the two
        # interleave there depends on buffering, which the environment decides.
        status, out, err = run_python(
            "import orlask.sheetvellum as m, sys; print(m.VERSION, file=sys.stderr)", env, exe)
        self.assertEqual(status, 0, err)
        self.assertIn("NETCORE_DIR: '%s'\n" % bindir, out)
        self.assertIn("PRODUCT_ASSEMBLY_DIR: '%s'\n" % bindir, out)
        self.assertIn("Default AppDomain ready.\n", out)
        # Its last line: a sanitizer build may say something of its own there first.
        self.assertEqual(err.splitlines()[-1:], ["25.6.0.0"], err)


if __name__ == "__main__":
    unittest.main()
