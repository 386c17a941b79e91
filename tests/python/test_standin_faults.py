"""The managed side misbehaving in ways the real assembly may: a callback setter or
InitServices leaving a Python error pending fails the import; a truth value other than 1
still reads as True; an entry point that writes nothing to its out-record gives None."""
import unittest

from support import ChainAssertions, import_chain, outer_import_error, run_python, child_env


def refused(entry):
    return "Proxy error(System.InvalidOperationException): %s refused by the stand-in" % entry


class StartStepRaisesTest(ChainAssertions, unittest.TestCase):
    def test_error_pending_after_a_start_step_fails_the_import(self):
        # Before the str builder is registered the managed side cannot name its exception.
        cases = [("SetExceptionCallback", None), ("SetCatchAndClearErrorCallback", None)]
        cases += [(entry, refused(entry)) for entry in (
            "SetPyStrBuilderCallback", "SetPyUnraisableStrBuilderCallback",
            "SetPyObjApiCallbacks", "SetPyStaticCallbacks", "SetPyGenericCallbacks",
            "SetPyBytesBuilderCallback", "InitServices")]
        for entry, text in cases:
            with self.subTest(entry):
                chain = import_chain(SVSTUB_START_RAISE=entry)
                self.assertChain(chain, [("ImportError", outer_import_error(-1007)),
                                         ("RuntimeError", text)])


_TRUTH_AND_OUT = r"""
import orlask.sheetvellum as sv
wb = sv.VellumWorkbook()
s = wb.settings
s.iteration = True
s.date1904 = False
print("GET", repr(s.iteration), repr(s.date1904))
print("EQ", repr(wb.settings == wb.settings), repr(wb.settings != wb.settings))
print("OUT", repr(sv.VellumWorkbook.get_image_stream("u", "p")))
"""


class ManagedAnswersTest(unittest.TestCase):
    def test_truth_byte_two_and_an_untouched_out_record(self):
        status, out, err = run_python(_TRUTH_AND_OUT, child_env(
            SVSTUB_TRUE_BYTE="2", SVSTUB_WRITE_NOTHING="call_000_GetImageStream"), timeout=120)
        self.assertEqual(status, 0, err)
        lines = out.splitlines()
        self.assertIn("GET True False", lines)
        self.assertIn("EQ True False", lines)
        self.assertIn("OUT None", lines)


if __name__ == "__main__":
    unittest.main()
