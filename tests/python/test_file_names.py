"""File names as .NET gets them: a name made from bytes that are not UTF-8 (os.fsdecode
leaves a lone surrogate in it, which .NET would write as U+FFFD, another file) is refused
by every method that opens a path, before anything is written, naming the file; a save
whose temporary file can be neither renamed nor removed names the file it leaves."""
import io
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import orlask.sheetvellum as sv

SAMPLE = '{"sheets":[{"name":"S","rows":[["item","amount"],["rent",1200]]}]}'


def refusal(name):
    return ("cannot use the file name %r: it holds a lone surrogate (a byte that is not UTF-8, as "
            "os.fsdecode gives it), and .NET can only open file names that are valid UTF-8" % name)


class FileNameTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sv-names-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.wb = sv.VellumWorkbook()
        self.wb.import_excel_file_from_json(SAMPLE)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def test_a_name_that_is_not_utf8_is_refused_by_every_path_method(self):
        with open(self.path("\ufffd.xlsx"), "wb") as f:
            f.write(b"unrelated")
        # An existing file whose name is not UTF-8: a load names it rather than missing it.
        with open(os.path.join(os.fsencode(self.tmp), b"\xfe.csv"), "wb") as f:
            f.write(b"a,b\n1,2\n")
        before = sorted(os.listdir(os.fsencode(self.tmp)))
        wb = self.wb
        svc = sv.VellumService._cast_to(wb)[1]
        iface = sv.IVellumService._cast_to(svc)[1]
        calls = [("save_to_xlsx", wb.save_to_xlsx), ("save_to_pdf", wb.save_to_pdf),
                 ("save_to_html", wb.save_to_html), ("save_to_excel_file", wb.save_to_excel_file),
                 ("import_excel_file", wb.import_excel_file),
                 ("import_excel_file uid", lambda p: wb.import_excel_file("u", p)),
                 ("import_excel_file password", lambda p: wb.import_excel_file("u", p, "pw"))]
        for s in (svc, iface):
            kind = type(s).__name__
            calls += [(kind + ".load", lambda p, s=s: s.load("u", p)),
                      (kind + ".detail_stream_json", lambda p, s=s: s.detail_stream_json(io.BytesIO(), p)),
                      (kind + ".detail_stream_json_with_uid",
                       lambda p, s=s: s.detail_stream_json_with_uid(io.BytesIO(), p, "u"))]
        # Two made by fsdecode from bytes (a new file's name and the existing one's), a high
        # surrogate, which fsdecode never gives, and a low one in a 4-byte-wide str.
        names = [os.fsdecode(os.path.join(os.fsencode(self.tmp), b"\xfe.xlsx")),
                 os.fsdecode(os.path.join(os.fsencode(self.tmp), b"\xfe.csv")),
                 self.path("\ud83d.csv"), self.path("\U0001F600\udcfe.pdf")]
        self.assertEqual(len(set(names)), len(names))
        for what, call in calls:
            for name in names:
                with self.subTest(what, name=name):
                    with self.assertRaises(ValueError) as cm:
                        call(name)
                    self.assertEqual(str(cm.exception), refusal(name))
        self.assertEqual(sorted(os.listdir(os.fsencode(self.tmp))), before)
        with open(self.path("\ufffd.xlsx"), "rb") as f:
            self.assertEqual(f.read(), b"unrelated")
        # Names of every width without a surrogate are used as given.
        for name in ("caf\xe9.xlsx", "\u03a9.xlsx", "\U0001F600.xlsx"):
            wb.save_to_xlsx(self.path(name))
            other = sv.VellumWorkbook()
            other.import_excel_file(self.path(name))
        self.assertEqual(len(os.listdir(self.tmp)), len(before) + 3)

    @unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0 and shutil.which("chattr"),
                         "an append-only folder needs root and chattr")
    def test_a_temporary_file_left_by_a_failed_save_is_named(self):
        folder = self.path("append-only")
        os.mkdir(folder)
        if subprocess.call(["chattr", "+a", folder], stderr=subprocess.DEVNULL) != 0:
            self.skipTest("this file system has no append-only folders")
        self.addCleanup(subprocess.call, ["chattr", "-a", folder])
        target = os.path.join(folder, "book.xlsx")
        with self.assertRaises(RuntimeError) as cm:
            self.wb.save_to_xlsx(target)
        left = os.listdir(folder)
        self.assertEqual(len(left), 1)
        self.assertRegex(left[0], r"^\.book\.xlsx\.~sv%d-[0-9a-f]{8}\.tmp$" % os.getpid())
        text = str(cm.exception)
        self.assertIn(" The temporary file '%s' was left behind: it could not be removed (" %
                      os.path.join(folder, left[0]), text)
        self.assertTrue(text.startswith("Proxy error(System.UnauthorizedAccessException): "), text)
        self.assertIn(target, re.sub(r" The temporary file .*", "", text))


if __name__ == "__main__":
    unittest.main()
