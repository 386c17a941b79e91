"""Two modules built on this runtime in one process keep their own host, tables and types,
even when the first is loaded with RTLD_GLOBAL, where a module linked without -Bsymbolic
would bind the second copy's references to the first copy's definitions."""
import unittest

from support import child_env, run_python

_CHILD = r"""
import importlib.machinery, importlib.util, io, os, shutil, sys, tempfile
sys.setdlopenflags(os.RTLD_NOW | os.RTLD_GLOBAL)
import orlask.sheetvellum as one
folder = tempfile.mkdtemp()
try:
    path = os.path.join(folder, os.path.basename(one.__file__))
    shutil.copy(one.__file__, path)   # a second copy: its own library instance
    loader = importlib.machinery.ExtensionFileLoader("sheetvellum", path)
    two = importlib.util.module_from_spec(importlib.util.spec_from_loader("sheetvellum", loader))
finally:
    shutil.rmtree(folder)

def run(m):
    wb = m.VellumWorkbook()
    wb.import_excel_file("u", io.BytesIO(b"a,b\n1,2\n"), m.WeftLoadFormat.CSV)
    return wb, wb.export_to_json()

wb1, json1 = run(one)
wb2, json2 = run(two)
print("DISTINCT", two.VellumWorkbook is not one.VellumWorkbook)
print("SAME_RESULT", json1 == json2)
print("OWN_RESULT_TYPES", type(wb1.settings) is one.WeftWorkbookSettings,
      type(wb2.settings) is two.WeftWorkbookSettings)
"""


class TwoModulesTest(unittest.TestCase):
    def test_each_copy_keeps_its_own_host_and_types(self):
        status, out, err = run_python(_CHILD, env=child_env(COREHOST_TRACE="1"), timeout=120)
        self.assertEqual(status, 0, err)
        lines = out.splitlines()
        for expected in ("DISTINCT True", "SAME_RESULT True", "OWN_RESULT_TYPES True True"):
            self.assertIn(expected, lines, out + err)
        trace = (out + err).splitlines()
        # Each copy starts its own host; only the first loads the runtime and creates the
        # domain, the second finds the wrapper library resident.
        self.assertEqual(trace.count("Initializing .NET Core host..."), 2, err)
        self.assertEqual(trace.count("Creating default AppDomain..."), 1, err)


if __name__ == "__main__":
    unittest.main()
