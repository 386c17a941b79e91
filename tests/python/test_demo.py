"""The main job (scripts/demo.py) in a child interpreter: the sample through JSON, a cell
update and the three saved files, which are checked here and the xlsx re-imported through
the module; and bad inputs, which must end in one line on stderr and exit status 1. The
scripts/demo wrapper itself runs once, on the newest interpreter (the one it picks)."""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import orlask.sheetvellum as sv
from support import HandleAccounting, child_env

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(ROOT, "scripts", "demo.py")
SAMPLE = os.path.join(ROOT, "samples", "sample.csv")


def run(argv, env=None):
    """(exit status, stdout, stderr) of a command; the output is read as UTF-8."""
    env = dict(env if env is not None else child_env(), PYTHONIOENCODING="utf-8")
    p = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = p.communicate()
    return p.returncode, out.decode("utf-8"), err.decode("utf-8")


def sample_rows():
    """The sample's cells typed the way the library reads unquoted CSV fields."""
    def cell(text):
        if text == "":
            return None
        if text in ("TRUE", "FALSE"):
            return text == "TRUE"
        try:
            return float(text)
        except ValueError:
            return text
    with io.open(SAMPLE, encoding="utf-8", newline="") as f:
        return [[cell(t) for t in row] for row in csv.reader(f)]


def printed_json(out):
    """The JSON the demo printed: from the line after its title to the closing brace."""
    lines = out.splitlines()
    start = lines.index("JSON for the browser control:") + 1
    end = lines.index("}", start) + 1
    return json.loads("\n".join(lines[start:end]))


def saved_paths(out):
    return dict(re.findall(r"^  (xlsx|html|pdf) +(.+)$", out, re.M))


def newest_staged():
    versions = [tuple(int(n) for n in d[2:].split("."))
                for d in os.listdir(os.path.join(ROOT, "build", "stage")) if d.startswith("py")]
    return max(versions)


class DemoTest(HandleAccounting, unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sv-demo-")
        self.addCleanup(shutil.rmtree, self.tmp)

    def check_output(self, status, out, err, out_dir):
        self.assertEqual((status, err), (0, ""), out)
        exported = printed_json(out)
        sheet = exported["sheets"][0]
        self.assertEqual(sheet["name"], "sample")
        self.assertEqual(sheet["rows"], sample_rows())
        self.assertEqual(exported["source"]["format"], "CSV")

        ack = json.loads(re.search(r"^answer: (.*)$", out, re.M).group(1))
        self.assertEqual((ack["ok"], ack["uid"], ack["cell"], ack["formula"], ack["value"]),
                         (True, exported["source"]["uid"], "C9", "=SUM(C2:C8)", 2295))

        paths = saved_paths(out)
        self.assertEqual(sorted(paths), ["html", "pdf", "xlsx"])
        heads = {}
        for ext, path in paths.items():
            self.assertEqual(os.path.dirname(path), os.path.abspath(out_dir))
            with open(path, "rb") as f:
                heads[ext] = f.read()
        self.assertTrue(heads["xlsx"].startswith(b"PK\x03\x04"))
        self.assertTrue(heads["pdf"].startswith(b"%PDF-"))
        html = heads["html"].decode("utf-8")
        self.assertTrue(html.lstrip().lower().startswith(("<!doctype", "<html")), html[:40])
        self.assertIn("Emergency fund", html)

        # The saved xlsx carries the sample and the update back through the module.
        wb = sv.VellumWorkbook()
        wb.import_excel_file(paths["xlsx"])
        back = json.loads(wb.export_to_json())["sheets"][0]
        self.assertEqual(back["rows"], sample_rows() + [[None, None, 2295]])
        self.assertEqual(back["formulas"], {"C9": "=SUM(C2:C8)"})

    def test_sample_through_json_update_and_saves(self):
        out_dir = os.path.join(self.tmp, "made", "by", "demo")
        self.check_output(*run([sys.executable, DEMO, "--out", out_dir, SAMPLE]), out_dir=out_dir)

    def test_bad_inputs_give_one_line(self):
        def write(name, data):
            path = os.path.join(self.tmp, name)
            with open(path, "wb") as f:
                f.write(data)
            return path
        os.mkdir(os.path.join(self.tmp, "folder.csv"))
        cases = [
            ("missing", os.path.join(self.tmp, "no", "such.csv"), "no such file"),
            ("directory", os.path.join(self.tmp, "folder.csv"), "it is a directory"),
            ("unsupported format", write("book.ods", b"PK\x03\x04 not really"),
             "ODS workbooks are not supported (CSV, TSV and XLSX are)."),
            ("random bytes as xlsx", write("noise.xlsx", bytes(bytearray(range(256))) * 4),
             "The file '%s' is not an xlsx package (not a readable zip archive)."),
            ("binary content", write("noise.txt", b"\x00\x01\x02binary"),
             "The file '%s' holds binary data of an unknown format, not a workbook that can be "
             "loaded (xlsx, CSV or TSV)."),
        ]
        for name, path, text in cases:
            with self.subTest(name):
                status, out, err = run([sys.executable, DEMO, "--out", self.tmp, path])
                self.assertEqual(status, 1, err)
                self.assertEqual(out, "")
                self.assertNotIn("Traceback", err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith("scripts/demo: cannot import %s: " % path), err)
                self.assertTrue(err.rstrip("\n").endswith(text.replace("%s", path)), err)

    @unittest.skipUnless(sys.version_info[:2] == newest_staged(),
                         "scripts/demo runs the newest interpreter only")
    def test_demo_build_is_quiet_and_quick_when_up_to_date(self):
        # scripts/test has just built everything, so the demo's build has nothing to do.
        start = time.monotonic()
        status, out, err = run([os.path.join(ROOT, "scripts", "build"), "--demo"])
        self.assertEqual((status, out, err), (0, "", ""))
        self.assertLess(time.monotonic() - start, 10)

    @unittest.skipUnless(sys.version_info[:2] == newest_staged(),
                         "scripts/demo runs the newest interpreter only")
    def test_wrapper_runs_the_default_sample(self):
        # The tree was built by scripts/test; rebuilding here could restage a loaded module.
        env = child_env(SHEETVELLUM_DEMO_OUT=self.tmp, SHEETVELLUM_DEMO_NO_BUILD="1")
        env.pop("PYTHONPATH", None)
        status, out, err = run([os.path.join(ROOT, "scripts", "demo")], env)
        self.assertNotIn("staged in", out)
        self.check_output(status, out, err, out_dir=self.tmp)


if __name__ == "__main__":
    unittest.main()
