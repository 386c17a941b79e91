"""Files through the module as users meet them: a save that fails part-way (the stand-in's
SVSTUB_SAVE_FAIL_AFTER switch fails every path save after some bytes, as a full disk does)
leaves the earlier file and nothing else; a workbook named .csv is read as a workbook and
binary content named .csv is refused naming the file; a semicolon table under a title line;
a FIFO and a directory are refused at once; a save into a missing folder, through a dangling
link or to a name ending in '/' says what is wrong and makes no file; a workbook the library
saved (to a file or the cache) reads back however well it compresses; a small package
expanding far past its size is refused when opened, naming its largest part, and so is one
whose part read whole as a tree holds millions of elements, naming that part; a Python stream
saved into the cache is stored whole; a save removes the temporary files that saves killed
mid-way left in its folder (the SVSTUB_SAVE_KILL_AFTER switch kills the process part-way),
and nothing else, never opening a FIFO of that name."""
import fcntl
import io
import json
import os
import re
import shutil
import signal
import stat
import tempfile
import unittest
import zipfile

import orlask.sheetvellum as sv
from support import child_env, run_python
from xlsx_support import MAIN, write_xlsx

PROXY = "Proxy error(System.IO.IOException): "

_FAILING_SAVES = r"""
import os
import orlask.sheetvellum as sv
folder = %r
wb = sv.VellumWorkbook()
wb.import_excel_file_from_json('{"sheets":[{"name":"S","rows":[["item","amount"],["rent",1200]]}]}')
for name, save in (("report.xlsx", wb.save_to_xlsx), ("report.html", wb.save_to_html),
                   ("report.pdf", wb.save_to_pdf), ("report.csv", wb.save_to_excel_file),
                   ("fresh.xlsx", wb.save_to_xlsx)):
    try:
        save(os.path.join(folder, name))
        print(name, "saved")
    except RuntimeError as e:
        print(name, e)
"""


class FileSafetyTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sv-safety-")
        self.addCleanup(shutil.rmtree, self.tmp)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def test_a_save_failing_part_way_leaves_the_earlier_file(self):
        earlier = {}
        for name in ("report.xlsx", "report.html", "report.pdf", "report.csv"):
            earlier[name] = b"the good " + name.encode()
            self.write(name, earlier[name])
            os.chmod(self.path(name), 0o640)
        status, out, err = run_python(_FAILING_SAVES % self.tmp, child_env(SVSTUB_SAVE_FAIL_AFTER="20"),
                                      timeout=120)
        self.assertEqual(status, 0, err)
        expected = ["%s %sNo space left on device : '%s'" % (n, PROXY, self.path(n))
                    for n in ("report.xlsx", "report.html", "report.pdf", "report.csv", "fresh.xlsx")]
        self.assertEqual(out.splitlines(), expected)
        self.assertEqual(sorted(os.listdir(self.tmp)), sorted(earlier))
        for name, data in earlier.items():
            with open(self.path(name), "rb") as f:
                self.assertEqual(f.read(), data, name)

        # Without the switch the same saves replace the files and keep their mode.
        status, out, err = run_python(_FAILING_SAVES % self.tmp, timeout=120)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual([l.split()[1] for l in out.splitlines()], ["saved"] * 5)
        self.assertEqual(sorted(os.listdir(self.tmp)), sorted(list(earlier) + ["fresh.xlsx"]))
        for name in earlier:
            self.assertEqual(stat.S_IMODE(os.stat(self.path(name)).st_mode), 0o640, name)
        wb = sv.VellumWorkbook()
        wb.import_excel_file(self.path("report.xlsx"))
        self.assertEqual(json.loads(wb.export_to_json())["sheets"][0]["rows"], [["item", "amount"], ["rent", 1200]])

    def test_a_save_removes_what_saves_killed_mid_way_left_and_nothing_else(self):
        earlier = self.write("report.xlsx", b"the earlier file")
        code = ("import os, sys\n"
                "import orlask.sheetvellum as sv\n"
                "print(os.getpid(), flush=True)\n"
                "wb = sv.VellumWorkbook()\n"
                "wb.import_excel_file_from_json('{\"sheets\":[{\"name\":\"S\",\"rows\":[[\"a\"]]}]}')\n"
                "wb.save_to_xlsx(%r)\n" % earlier)
        # The killed process cannot remove the runtime's own pipes and socket: it gets a
        # temporary folder of its own, removed with the test.
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch, True)
        status, out, err = run_python(code, child_env(SVSTUB_SAVE_KILL_AFTER="20", TMPDIR=scratch), timeout=120)
        self.assertEqual(status, -signal.SIGKILL, err)
        dead = int(out.split()[0])
        left = [n for n in os.listdir(self.tmp) if n != "report.xlsx"]
        self.assertEqual(len(left), 1, left)
        self.assertRegex(left[0], r"^\.report\.xlsx\.~sv%d-[0-9a-f]{8}\.tmp$" % dead)
        self.assertEqual(os.path.getsize(self.path(left[0])), 20)

        # Beside it: the same name under a running process's id (its save may be under way), a
        # dead process's file that a writer holds locked, and users' files of similar names.
        kept = [".report.xlsx.~sv%d-0123abcd.tmp" % os.getpid(), ".notes.xlsx.~sv%d-89abcdef.tmp" % dead,
                "report.xlsx.~sv%d-0123abcd.tmp" % dead, ".report.xlsx.~sv%d-0123abcd.tmp.keep" % dead,
                ".report.xlsx.~sv%d-draft.tmp" % dead, ".report.xlsx.0123abcd.tmp", ".report.xlsx.~sv-0123abcd.tmp"]
        for name in kept:
            self.write(name, b"kept")
        os.mkdir(self.path(".report.xlsx.~sv%d-0badf00d.tmp" % dead))
        os.symlink("report.xlsx", self.path(".report.xlsx.~sv%d-0badcafe.tmp" % dead))
        kept += [".report.xlsx.~sv%d-0badf00d.tmp" % dead, ".report.xlsx.~sv%d-0badcafe.tmp" % dead]
        locked = open(self.path(kept[1]), "rb")
        self.addCleanup(locked.close)
        fcntl.flock(locked.fileno(), fcntl.LOCK_EX)
        # A killed save of another file in the folder goes too.
        other = ".table.csv.~sv%d-fedcba98.tmp" % dead
        self.write(other, b"partial")

        wb = sv.VellumWorkbook()
        wb.import_excel_file_from_json('{"sheets":[{"name":"S","rows":[["a"]]}]}')
        wb.save_to_excel_file(self.path("table.csv"))
        self.assertEqual(sorted(os.listdir(self.tmp)), sorted(kept + ["report.xlsx", "table.csv"]))
        with open(earlier, "rb") as f:
            self.assertEqual(f.read(), b"the earlier file")
        # Once its writer lets go, the locked one goes at the next save.
        locked.close()
        wb.save_to_xlsx(earlier)
        self.assertEqual(sorted(os.listdir(self.tmp)), sorted(k for k in kept + ["report.xlsx", "table.csv"] if k != kept[1]))

    def test_a_fifo_named_as_a_killed_save_s_temporary_file_is_left_and_the_save_goes_on(self):
        # Anybody may make a FIFO under that name form beside the target, as a gone process's
        # (no process has id 2147483646) or a running one's: a save never opens it.
        planted = [".book.xlsx.~sv2147483646-0000abcd.tmp", ".book.xlsx.~sv1-0000abcd.tmp"]
        for name in planted:
            os.mkfifo(self.path(name))
        code = ("import orlask.sheetvellum as sv\n"
                "wb = sv.VellumWorkbook()\n"
                "wb.import_excel_file_from_json('{\"sheets\":[{\"name\":\"S\",\"rows\":[[\"a\"]]}]}')\n"
                "wb.save_to_xlsx(%r)\n" % self.path("book.xlsx"))
        status, out, err = run_python(code, timeout=120)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(sorted(os.listdir(self.tmp)), sorted(planted + ["book.xlsx"]))
        for name in planted:
            self.assertTrue(stat.S_ISFIFO(os.lstat(self.path(name)).st_mode), name)

    def test_content_decides_what_a_file_is(self):
        # A workbook named .csv is a workbook; binary content named .csv is refused by name.
        book = write_xlsx(self.path("book.csv"), '<row r="1"><c r="A1"><v>42</v></c></row>')
        wb = sv.VellumWorkbook()
        wb.import_excel_file(book)
        data = json.loads(wb.export_to_json())
        self.assertEqual((data["source"]["format"], data["sheets"][0]["name"], data["sheets"][0]["rows"]),
                         ("XLSX", "Data", [[42]]))
        noise = self.write("noise.csv", b"\x01\x02\x00binary")
        with self.assertRaises(RuntimeError) as cm:
            sv.VellumWorkbook().import_excel_file(noise)
        self.assertEqual(str(cm.exception),
                         "Proxy error(System.NotSupportedException): The file '%s' holds binary data of an "
                         "unknown format, not a workbook that can be loaded (xlsx, CSV or TSV)." % noise)
        # A semicolon table under a comma title line keeps its columns.
        table = self.write("stats.csv", b"Sales report, region North, 2024\r\n\r\nname;amount\r\nrent;1200\r\n"
                                        b"food;300,5\r\n")
        wb.import_excel_file(table)
        self.assertEqual(json.loads(wb.export_to_json())["sheets"][0]["rows"],
                         [["Sales report, region North, 2024"], [], ["name", "amount"], ["rent", 1200],
                          ["food", "300,5"]])

    def test_paths_that_are_not_regular_files_are_refused_at_once(self):
        # In a child: were the FIFO opened, the import would wait for a writer for ever.
        os.mkfifo(self.path("pipe.csv"))
        os.mkdir(self.path("folder.xlsx"))
        code = ("import orlask.sheetvellum as sv\n"
                "for p in %r:\n"
                "    for call in (sv.VellumWorkbook().import_excel_file, sv.VellumWorkbook().save_to_xlsx):\n"
                "        try:\n"
                "            call(p)\n"
                "        except RuntimeError as e:\n"
                "            print(e)\n" % [self.path("pipe.csv"), self.path("folder.xlsx")])
        status, out, err = run_python(code, timeout=60)
        self.assertEqual(status, 0, err)
        self.assertEqual(out.splitlines(), [
            PROXY + "Cannot load '%s': it is a FIFO (named pipe), not a regular file." % self.path("pipe.csv"),
            PROXY + "Cannot save to '%s': it is a FIFO (named pipe), not a regular file." % self.path("pipe.csv"),
            PROXY + "Cannot load '%s': it is a directory, not a regular file." % self.path("folder.xlsx"),
            PROXY + "Cannot save to '%s': it is a directory, not a regular file." % self.path("folder.xlsx")])
        self.assertTrue(stat.S_ISFIFO(os.stat(self.path("pipe.csv")).st_mode))

    def test_a_save_that_cannot_start_says_why_and_touches_nothing(self):
        self.write("plain.txt", b"kept")
        self.write("file.xlsx", b"kept")
        os.symlink(os.path.join("none", "r.xlsx"), self.path("link.xlsx"))
        before = sorted(os.listdir(self.tmp))
        missing = "Proxy error(System.IO.DirectoryNotFoundException): Cannot save to '%s'%s: the folder '%s' does not exist."
        folder = "Proxy error(System.IO.IOException): Cannot save to '%s': a name ending in '/' names a folder, not a file."
        cases = [
            ("none/r.xlsx", missing % (self.path("none/r.xlsx"), "", self.path("none"))),
            ("link.xlsx", missing % (self.path("none/r.xlsx"), " (where the link '%s' points)" % self.path("link.xlsx"),
                                     self.path("none"))),
            ("new.xlsx/", folder % self.path("new.xlsx/")),
            ("file.xlsx/", folder % self.path("file.xlsx/")),
            ("plain.txt/r.xlsx", "Proxy error(System.IO.DirectoryNotFoundException): Cannot save to '%s': '%s' is a file, "
                                 "not a folder." % (self.path("plain.txt/r.xlsx"), self.path("plain.txt"))),
        ]
        wb = sv.VellumWorkbook()
        wb.import_excel_file_from_json('{"sheets":[{"name":"S","rows":[["a"]]}]}')
        for name, text in cases:
            with self.subTest(name):
                with self.assertRaises(RuntimeError) as cm:
                    wb.save_to_xlsx(self.path(name))
                self.assertEqual(str(cm.exception), text)
        self.assertEqual(sorted(os.listdir(self.tmp)), before)
        for name in ("plain.txt", "file.xlsx"):
            with open(self.path(name), "rb") as f:
                self.assertEqual(f.read(), b"kept")

    def test_a_workbook_the_library_saved_reads_back(self):
        # Cells of one repeated character compress hundreds of times, as a zip bomb does.
        dashes = "-" * 32767
        self.write("dashes.csv", ("\n".join(",".join([dashes] * 20) for _ in range(10)) + "\n").encode())
        ten_mb = json.dumps({"cell": "A1", "value": "x" * (10 << 20)})
        for name, fill in (("200 cells of 32,767 '-'", lambda wb: wb.import_excel_file(self.path("dashes.csv"))),
                           ("one cell of 10 MB set by update_cell", lambda wb: wb.update_cell(ten_mb, None))):
            with self.subTest(name):
                wb = sv.VellumWorkbook()
                wb.import_excel_file_from_json('{"sheets":[{"name":"S","rows":[["x"]]}]}')
                fill(wb)
                rows = json.loads(wb.export_to_json())["sheets"][0]["rows"]
                wb.save_to_xlsx(self.path("saved.xlsx"))
                back = sv.VellumWorkbook()
                back.import_excel_file(self.path("saved.xlsx"))
                self.assertEqual(json.loads(back.export_to_json())["sheets"][0]["rows"], rows)
                # The copy in the cache reopens too.
                key = "saved-copy-%d" % len(rows)
                wb.save_to_cache_with_file_name(key, "saved.xlsx", None)
                cached = sv.VellumWorkbook()
                cached.import_excel_file(sv.VellumWorkbook.cache_imp.load_stream(key), sv.WeftLoadFormat.AUTO)
                self.assertEqual(json.loads(cached.export_to_json())["sheets"][0]["rows"], rows)

    def test_a_small_package_expanding_far_past_its_size_is_refused_when_opened(self):
        # A styles part of 160 MiB of blanks, which deflate to 0.16 MB: past 128 MiB and 100
        # times the package; and one of 120 MiB of <x/>, which deflate to 0.12 MB: within
        # that, but as a tree they would take about 2 GB.
        past_limit = ("The part 'xl/styles.xml' would expand to {part} bytes, and the package's parts to {total} "
                      "bytes in all, more than the {limit} bytes a package of {size} bytes may expand to.")
        past_tree = ("The part 'xl/styles.xml' takes the XML nodes (elements, attributes and texts) of the package's "
                     "parts read whole past 8000000, the most they may hold together.")
        for name, chunk, count, text in (("blanks", b" " * (1 << 20), 160, past_limit),
                                         ("empty elements", b"<x/>" * (1 << 18), 120, past_tree)):
            with self.subTest(name):
                book = write_xlsx(self.path("bomb.xlsx"), "")
                with zipfile.ZipFile(book, "a", zipfile.ZIP_DEFLATED) as z:
                    with z.open("xl/styles.xml", "w") as f:
                        f.write(b'<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">')
                        for _ in range(count):
                            f.write(chunk)
                        f.write(b"</styleSheet>")
                    sizes = {i.filename: i.file_size for i in z.infolist()}
                size = os.path.getsize(book)
                with self.assertRaises(RuntimeError) as cm:
                    sv.VellumWorkbook().import_excel_file(book)
                self.assertEqual(str(cm.exception), "Proxy error(System.IO.InvalidDataException): " + text.format(
                    part=sizes["xl/styles.xml"], total=sum(sizes.values()), limit=(128 << 20) + 100 * size, size=size))

    def test_an_export_repeating_one_text_past_what_it_can_hold_is_refused_and_the_xlsx_writes_it_once(self):
        # 32,000 characters of short lines in 100,000 cells: a package of under 1 MB, whose
        # JSON, html and pdf would take gigabytes.
        text = "line\n" * 6400
        rows = "".join('<row r="%d"><c r="A%d" t="s"><v>0</v></c></row>' % (r, r) for r in range(1, 100001))
        book = write_xlsx(self.path("repeat.xlsx"), rows, parts=[(
            "xl/sharedStrings.xml", '<sst xmlns="%s"><si><t xml:space="preserve">%s</t></si></sst>' % (MAIN, text))])
        wb = sv.VellumWorkbook()
        wb.import_excel_file(book)
        repeats = "the text '%s…' (32000 characters) is in 100000 cells." % ("line " * 10)[:48]
        string = "characters, more than the 1073741791 characters a string holds: "
        for name, export, least in (
                ("JSON", wb.export_to_json, "3200200000 " + string),
                ("html", lambda: wb.save_to_html(self.path("repeat.html")), "3200900000 " + string),
                ("pdf", lambda: wb.save_to_pdf(self.path("repeat.pdf")),
                 "%d bytes, more than the 2147483591 bytes an array holds: " % (100000 * (25600 + 9 * 6401)))):
            with self.subTest(name):
                with self.assertRaises(RuntimeError) as cm:
                    export()
                self.assertEqual(str(cm.exception), "Proxy error(System.InvalidOperationException): The workbook's %s "
                                                    "would take at least %s%s" % (name, least, repeats))
        self.assertEqual(os.listdir(self.tmp), ["repeat.xlsx"])
        # Saved, the text is one shared string, and the file reads back as it was saved.
        wb.save_to_xlsx(self.path("saved.xlsx"))
        self.assertLess(os.path.getsize(self.path("saved.xlsx")), 2 * os.path.getsize(book))
        with zipfile.ZipFile(self.path("saved.xlsx")) as z:
            self.assertEqual(z.read("xl/sharedStrings.xml").count(b"<si>"), 1)
            self.assertEqual(z.read("xl/worksheets/sheet1.xml").count(b'<c r="A100000" t="s"><v>0</v></c>'), 1)
        back = sv.VellumWorkbook()
        back.import_excel_file(self.path("saved.xlsx"))
        back.save_to_xlsx(self.path("again.xlsx"))
        with open(self.path("saved.xlsx"), "rb") as a, open(self.path("again.xlsx"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    class Unseekable(io.RawIOBase):
        def __init__(self, data):
            self.rest = memoryview(data)

        def readable(self):
            return True

        def readinto(self, b):
            n = min(len(b), len(self.rest), 70000)
            b[:n] = self.rest[:n]
            self.rest = self.rest[n:]
            return n

    def test_a_python_stream_is_cached_whole_from_its_position(self):
        cache = sv.VellumWorkbook.cache_imp
        payload = os.urandom(3 << 20)
        for name, stream in (("bytesio", io.BytesIO(payload)),
                             ("file", open(self.write("payload.bin", payload), "rb")),
                             ("buffered", io.BufferedReader(io.BytesIO(payload))),
                             ("unseekable", self.Unseekable(payload[5:]))):
            with self.subTest(name), stream:
                if stream.seekable():
                    stream.seek(5)
                cache.save_stream(stream, "safety-" + name)
                back = cache.load_stream("safety-" + name)
                self.assertEqual(back.read(), payload[5:])


if __name__ == "__main__":
    unittest.main()
