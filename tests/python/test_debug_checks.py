"""The module's debug checks (built with the CMake option SV_DEBUG_CHECKS; scripts/test runs
the suite once against such a build, with SV_DEBUG_CHECKS=1 in the environment): a callback
from .NET entered on a thread that does not hold the GIL stops the process with a fatal
error instead of touching Python objects."""
import os
import unittest

from support import run_python, tests_env

_CHILD = r"""
import ctypes
import orlask.sheetvellum
from support import managed_entry_address
probe = ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object)(
    managed_entry_address("CallbackProbes", "ReadBoolOffThread"))
print("returned", probe(True))
"""


@unittest.skipUnless(os.environ.get("SV_DEBUG_CHECKS") == "1",
                     "the module is built without its debug checks (SV_DEBUG_CHECKS=1 says it has them)")
class CallbackGilCheckTest(unittest.TestCase):
    def test_callback_without_the_gil_stops_the_process(self):
        # The calling thread holds the GIL while the probe's new .NET thread enters read row 2
        # of the module's table: held, but by another thread.
        status, out, err = run_python(_CHILD, env=tests_env(), timeout=300)
        self.assertIn("Fatal Python error", err)
        self.assertIn("a callback from the managed side runs without the GIL", err)
        self.assertNotIn("returned", out)
        self.assertLess(status, 0, err)   # ended by a signal (abort), not an exit


if __name__ == "__main__":
    unittest.main()
