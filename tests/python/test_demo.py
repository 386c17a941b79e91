"""The main job (scripts/demo.py) in a child interpreter: the sample through JSON, a cell
update and the three saved files, which are checked here and the xlsx re-imported through
the module; bad inputs and output folders, which must end in one line on stderr and exit
status 1 before any work; Ctrl-C, which must end in "interrupted" and status 130. The
scripts/demo wrapper itself runs once, on the newest interpreter (the one it picks); the
cell the demo edits is chosen from the JSON text for a table of sheet shapes."""
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import orlask.sheetvellum as sv
from support import HandleAccounting, child_env, children_take_sigint, interrupt_prelude

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(ROOT, "scripts", "demo.py")
SAMPLE = os.path.join(ROOT, "samples", "sample.csv")


# Runs scripts/demo.py as its own script would run, after the code before it.
_RUN_DEMO = """
import runpy, sys
sys.argv = %r
runpy.run_path(sys.argv[0], run_name="__main__")
"""

# Send SIGINT to the demo's thread from inside one window of demo.py: while it imports what
# it needs, and when it is about to remove the probe file it made in the output folder.
_SIGINT_ON_IMPORT = r"""
import signal, sys, threading
class _Finder(object):
    def find_spec(self, name, path=None, target=None):
        if name == "argparse":
            signal.pthread_kill(threading.get_ident(), signal.SIGINT)
sys.meta_path.insert(0, _Finder())
"""
_SIGINT_AT_PROBE = r"""
import signal, sys, threading
def _hook(event, args):
    if event == "os.remove" and ".demo-" in str(args[0]):
        signal.pthread_kill(threading.get_ident(), signal.SIGINT)
sys.addaudithook(_hook)
"""

# Sends SIGINT to the whole process as the interpreter exits, once the demo's work is done
# (its main thread holds SIGINT then), and waits until some thread took it (its handler
# wrote to the wakeup pipe) or it stays pending because every thread of the process blocks
# it. A thread of the .NET runtime that takes it makes the interpreter raise
# KeyboardInterrupt in this hook or, past the hooks, end by the signal.
_SIGINT_AT_EXIT = r"""
import atexit, os, select, signal
def _held_everywhere():
    def mask(path, field):
        with open(path) as f:
            return int([l for l in f if l.startswith(field)][0].split()[1], 16)
    bit = 1 << (signal.SIGINT - 1)
    return mask("/proc/self/status", "ShdPnd:") & bit and all(
        mask("/proc/self/task/%s/status" % t, "SigBlk:") & bit for t in os.listdir("/proc/self/task"))
def _late_sigint():
    r, w = os.pipe()
    os.set_blocking(w, False)
    signal.set_wakeup_fd(w)
    os.kill(os.getpid(), signal.SIGINT)
    while not _held_everywhere() and not select.select([r], [], [], 0.1)[0]:
        pass
atexit.register(_late_sigint)
"""

# cmake as on a machine without GoogleTest (hidden ON) or once it is installed (OFF): it
# configures with GTest hidden or not, and a build (other than the list of targets) is only
# recorded, one line each, not run.
_CMAKE_WITHOUT_GTEST = """#!/bin/sh
case " $* " in
  *" --build "*" --target help "*) ;;
  *" --build "*) echo "$*" >> '%(log)s'; exit 0 ;;
  *" -S "*) exec '%(cmake)s' "$@" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=%(hidden)s ;;
esac
exec '%(cmake)s' "$@"
"""

# Sends SIGINT to the whole process group, as Ctrl-C on a terminal does: as a command the
# wrapper runs (pyenv while lib.sh is read, cmake for the build), or as the sitecustomize
# module of the interpreter's startup.
_SIGINT_COMMAND = "#!/bin/sh\nkill -INT 0\n"
_SIGINT_SITECUSTOMIZE = "import os, signal\nos.kill(0, signal.SIGINT)\n"
# The same as env starts the interpreter, before it blocks SIGINT; its other uses run the
# real env (path %s).
_SIGINT_ENV = "#!/bin/sh\ncase \"$*\" in *demo.py*) kill -INT 0 ;; esac\nexec '%s' \"$@\"\n"

# Holds a write lease on the file argv[1]: another process's open of it waits until the
# lease is given up. On that open it sends SIGINT to the pid read from stdin, then gives the
# lease up. Prints "held" once it holds the lease (or why not), and "sent" after the signal.
_LEASE_HOLDER = r"""
import fcntl, os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGIO])   # the lease-break notice
fd = os.open(sys.argv[1], os.O_RDONLY)
try:
    fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_WRLCK)
except OSError as e:
    print(e)
    sys.exit(0)
print("held")
sys.stdout.flush()
pid = int(sys.stdin.readline())
if signal.sigtimedwait([signal.SIGIO], 300) is not None:
    os.kill(pid, signal.SIGINT)
    print("sent")
fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_UNLCK)
"""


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


def printed_json_text(out):
    """The JSON the demo printed: from the line after its title to the closing brace."""
    lines = out.splitlines()
    start = lines.index("JSON for the browser control:") + 1
    end = lines.index("}", start) + 1
    return "\n".join(lines[start:end])


def printed_json(out):
    return json.loads(printed_json_text(out))


def saved_paths(out):
    return dict(re.findall(r"^  (xlsx|html|pdf) +(.+)$", out, re.M))


def load_demo():
    """scripts/demo.py as a module, for its pure functions."""
    import importlib.util
    spec = importlib.util.spec_from_file_location("demo_script", DEMO)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def scripts_pyenv_root():
    """pyenv's root as scripts/lib.sh finds it in this environment."""
    return subprocess.check_output(
        ["bash", "-c", '. "$1" && printf %s "$SV_PYENV_ROOT"', "bash",
         os.path.join(ROOT, "scripts", "lib.sh")], env=child_env()).decode()


def readme_example():
    """The README's example of the module used from Python: (its shell lines, its code),
    the indented blocks of the section that shows it."""
    with io.open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text.split("## Using the module from Python\n", 1)[1].split("\n## ", 1)[0]
    blocks, block = [], []
    for line in section.split("\n") + ["end"]:
        if line.startswith("    ") or (block and not line.strip()):
            block.append(line[4:])
        elif block:
            blocks.append("\n".join(block).strip("\n") + "\n")
            block = []
    return blocks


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
        # Titled by the file's own name: the folders it lies in do not leave with it.
        self.assertIn("<title>sample.csv</title>", html)
        self.assertIn(b"/Title (sample.csv)", heads["pdf"])
        for head in (heads["html"], heads["pdf"]):
            self.assertNotIn(os.path.dirname(SAMPLE).encode(), head)

        # The saved xlsx carries the sample and the update back through the module.
        wb = sv.VellumWorkbook()
        wb.import_excel_file(paths["xlsx"])
        back = json.loads(wb.export_to_json())["sheets"][0]
        self.assertEqual(back["rows"], sample_rows() + [[None, None, 2295]])
        self.assertEqual(back["formulas"], {"C9": "=SUM(C2:C8)"})

    def test_sample_through_json_update_and_saves(self):
        out_dir = os.path.join(self.tmp, "made", "by", "demo")
        self.check_output(*run([sys.executable, DEMO, "--out", out_dir, SAMPLE]), out_dir=out_dir)

    def test_long_sheet_is_cut_unless_full(self):
        src = os.path.join(self.tmp, "long.csv")
        with open(src, "w") as f:
            f.write("n,t\n" + "".join('%d,"a,[b]%d"\n' % (i, i) for i in range(1, 41)))
        rows = [["n", "t"]] + [[i, "a,[b]%d" % i] for i in range(1, 41)]
        status, out, err = run([sys.executable, DEMO, "--out", self.tmp, src])
        self.assertEqual((status, err), (0, ""))
        self.assertIn("\n" + "\n".join("        %s," % json.dumps(r) for r in rows[:30])
                      + "\n        ... 11 more (--full prints them)\n", out)
        self.assertIn('update_cell {"sheet": "long", "cell": "A42", "value": "=SUM(A2:A41)"}', out)
        status, out, err = run([sys.executable, DEMO, "--full", "--out", self.tmp, src])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(printed_json(out)["sheets"][0]["rows"], rows)

    def test_reader_that_stops_reading_ends_it_quietly(self):
        # As `scripts/demo --full book.csv | head -1`: more output than a pipe holds, and
        # the reader closes after the first line.
        src = os.path.join(self.tmp, "wide.csv")
        with open(src, "w") as f:
            f.write("n\n" + "".join("%d\n" % i for i in range(20000)))
        env = dict(child_env(), PYTHONIOENCODING="utf-8")
        p = subprocess.Popen([sys.executable, DEMO, "--full", "--out", self.tmp, src], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        p.stdout.readline()
        p.stdout.close()
        err = p.stderr.read().decode("utf-8")
        p.stderr.close()
        self.assertEqual((p.wait(), err), (1, ""))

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

    def test_output_folder_that_cannot_take_files_is_said_before_the_work(self):
        blocker = os.path.join(self.tmp, "a-file")
        with open(blocker, "w") as f:
            f.write("x")
        read_only = os.path.join(self.tmp, "read-only")
        os.mkdir(read_only, 0o555)
        self.addCleanup(os.chmod, read_only, 0o755)
        cases = [
            ("a file", blocker, "it is not a folder"),
            ("under a file", os.path.join(blocker, "out"), "Not a directory"),
            ("read-only folder", read_only, "Permission denied"),
        ]
        for name, out_dir, text in cases:
            with self.subTest(name):
                if out_dir == read_only and os.access(read_only, os.W_OK):
                    self.skipTest("this user can write to a read-only folder")
                status, out, err = run([sys.executable, DEMO, "--out", out_dir, SAMPLE])
                self.assertEqual((status, out), (1, ""), err)
                self.assertEqual(err, "scripts/demo: cannot write to the output folder %s: %s\n"
                                 % (out_dir, text))
        self.assertEqual(os.listdir(read_only), [])

    def test_edited_cell_for_sheet_shapes(self):
        demo = load_demo()
        note = "edited by scripts/demo"
        cases = [
            ("numbers", '"rows":[["h","v"],[1,2.5],[3,-4e2]]', "A4", "=SUM(A2:A3)"),
            ("text and gaps", '"rows":[["h","v"],["a",2],["b",null],[],["c",3]]', "B6", "=SUM(B2:B5)"),
            ("booleans are not numbers",
             '"rows":[["h","b","n"],[1,true,2],[1,true,2],["x",false,3]]', "C5", "=SUM(C2:C4)"),
            ("a later row breaks a column",
             '"rows":[["h"],[1],[1,2,3],[1,2,3],["a","b",3]]', "C6", "=SUM(C2:C5)"),
            ("no numbers", '"rows":[["a"],["b"]]', "A3", note),
            ("header only", '"rows":[[1,2]]', "A2", note),
            ("empty", '"rows":[]', "A1", note),
            ("sparse", '"cells":{"A1":"h","C5":1,"C9":2,"B3":null}', "C10", "=SUM(C2:C9)"),
            ("reaches the last row", '"cells":{"A1":"h","A2":1,"B3":2,"A1048576":3}', "A3", note),
            ("fills column A", '"rows":[["h",null,"x"]%s]' % (",[1]" * 1048575), "D1", note),
        ]
        for name, body, cell, value in cases:
            with self.subTest(name):
                text = ('{"source":{"uid":"u"},"sheets":[{"name":"S","lazy":false,%s,'
                        '"formulas":{"Z1":"=1"}},{"name":"T","rows":[[1]]}],"images":[]}' % body)
                doc = demo.JsonText(text)
                source, first = demo.outline(doc)
                doc.pos = first
                self.assertEqual(demo.choose_edit(doc), {"sheet": "S", "cell": cell, "value": value})

    def test_ctrl_c_in_demo_py_ends_in_one_line_and_status_130_or_a_whole_run(self):
        # SIGINT raised from within demo.py before its first .NET call: during its own
        # imports, at the output folder's probe file (which must not be left behind), and in
        # the module's import, before the host starts (the import system asked for a sibling
        # package) and after (an enumeration being made); these end in "interrupted" with
        # nothing written. At the interpreter's exit, with the work done, the run ends
        # normally or in "interrupted", its files whole either way.
        cases = [("demo.py's imports", _SIGINT_ON_IMPORT, False),
                 ("the output folder's probe", _SIGINT_AT_PROBE, False),
                 ("orlask.specularium", interrupt_prelude("orlask.specularium"), False),
                 ("WeftLoadFormat", interrupt_prelude("WeftLoadFormat"), False),
                 ("the interpreter's exit", _SIGINT_AT_EXIT, True)]
        for name, prelude, done in cases:
            with self.subTest(name):
                if "addaudithook" in prelude and not hasattr(sys, "addaudithook"):
                    self.skipTest("no audit hooks before 3.8")
                out_dir = tempfile.mkdtemp(dir=self.tmp)
                code = prelude + _RUN_DEMO % [DEMO, "--out", out_dir, SAMPLE]
                with children_take_sigint():
                    p = subprocess.Popen([sys.executable, "-c", code], env=child_env(),
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                out, err = p.communicate(timeout=300)
                if done:
                    self.assertIn((p.returncode, err), [(0, b""), (130, b"interrupted\n")], out)
                    self.check_output(0, out.decode("utf-8"), "", out_dir)
                    continue
                self.assertEqual((p.returncode, out, err), (130, b"", b"interrupted\n"))
                self.assertEqual(os.listdir(out_dir) if os.path.isdir(out_dir) else [], [])

    @unittest.skipUnless(sys.version_info[:2] == newest_staged(),
                         "scripts/demo runs the newest interpreter only")
    def test_ctrl_c_anywhere_in_the_wrapper_ends_in_one_line_and_status_130(self):
        # Ctrl-C on a terminal signals the wrapper's whole process group (its shell, the
        # commands it runs, the interpreter it hands over to); here a hook in one window
        # sends it. A build that is asked for is stopped at its first cmake. Only the case
        # that stops `pyenv root` leaves the scripts to ask it; the others find the
        # interpreters where the scripts found them for this run.
        root = scripts_pyenv_root()
        cases = [("reading lib.sh", "bin/pyenv", _SIGINT_COMMAND, False),
                 ("the build", "bin/cmake", _SIGINT_COMMAND, True),
                 ("env starting the interpreter", "bin/env", _SIGINT_ENV % shutil.which("env"), False),
                 ("the interpreter's startup", "site/sitecustomize.py", _SIGINT_SITECUSTOMIZE, False)]
        for name, hook, text, build in cases:
            with self.subTest(name):
                hooks = tempfile.mkdtemp(dir=self.tmp)
                out_dir = os.path.join(hooks, "out")
                path = os.path.join(hooks, hook)
                os.mkdir(os.path.dirname(path))
                with open(path, "w") as f:
                    f.write(text)
                os.chmod(path, 0o755)
                env = child_env(SHEETVELLUM_DEMO_OUT=out_dir)
                for key in ("PYTHONPATH", "PYENV_ROOT", "SV_PYENV_ROOT"):
                    env.pop(key, None)
                if hook != "bin/pyenv":
                    env["SV_PYENV_ROOT"] = root
                if not build:
                    env["SHEETVELLUM_DEMO_NO_BUILD"] = "1"
                env["PATH"] = os.path.join(hooks, "bin") + os.pathsep + env["PATH"]
                env["PYTHONPATH"] = os.path.join(hooks, "site")
                with children_take_sigint():
                    p = subprocess.Popen([os.path.join(ROOT, "scripts", "demo")], env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                         start_new_session=True)
                out, err = p.communicate(timeout=300)
                self.assertEqual((p.returncode, out, err), (130, b"", b"interrupted\n"))
                self.assertEqual(os.listdir(out_dir) if os.path.isdir(out_dir) else [], [])

    def test_ctrl_c_during_a_long_call_ends_in_one_line_and_status_130(self):
        # The demo's first .NET call opens the file: a lease on it holds that open until
        # SIGINT has been sent, so the signal lands inside the call.
        src = os.path.join(self.tmp, "book.csv")
        shutil.copy(SAMPLE, src)
        holder = subprocess.Popen([sys.executable, "-c", _LEASE_HOLDER, src], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, universal_newlines=True)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        state = holder.stdout.readline().strip()
        if state != "held":
            self.skipTest("no lease on a file here: " + state)
        out_dir = os.path.join(self.tmp, "out")
        with children_take_sigint():
            p = subprocess.Popen([sys.executable, DEMO, "--out", out_dir, src], env=child_env(),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(p.wait)
        self.addCleanup(p.kill)
        holder.stdin.write("%d\n" % p.pid)
        holder.stdin.close()
        out, err = p.communicate(timeout=300)
        if p.returncode != 130:
            holder.kill()   # the file was never opened
        self.assertEqual(holder.stdout.read(), "sent\n")
        self.assertEqual((p.returncode, out, err), (130, b"", b"interrupted\n"))
        self.assertEqual(os.listdir(out_dir), [])

    def test_python_script_says_to_build_when_the_module_is_not_staged(self):
        # A tree of its own: the scripts, and a stage folder without the module in it, as
        # scripts/demo leaves it for the interpreters it does not build.
        scripts = os.path.join(self.tmp, "scripts")
        os.mkdir(scripts)
        for name in ("python", "lib.sh"):
            shutil.copy2(os.path.join(ROOT, "scripts", name), scripts)
        ver = "%d.%d" % sys.version_info[:2]
        package = os.path.join(self.tmp, "build", "stage", "py" + ver, "orlask")
        os.makedirs(package)
        argv = [os.path.join(scripts, "python"), ver, "-c", "print('ran')"]
        self.assertEqual(run(argv), (2, "", "orlask.sheetvellum is not built for CPython %s: "
                                            "run scripts/build (SV_VERSIONS=%s scripts/build "
                                            "builds that version alone)\n" % (ver, ver)))
        open(os.path.join(package, "sheetvellum.so"), "w").close()
        self.assertEqual(run(argv), (0, "ran\n", ""))
        # As scripts/demo's build leaves it: a test needs the tests' extension too.
        tests = [os.path.join(scripts, "python"), ver, "-m", "unittest", "-h"]
        self.assertEqual(run(tests)[::2], (2, "the tests' extension _svprobe is not built for CPython %s "
                                              "(scripts/demo builds the module alone): run scripts/build "
                                              "first (SV_VERSIONS=%s scripts/build builds that version "
                                              "alone)\n" % (ver, ver)))
        open(os.path.join(package, "..", "_svprobe.so"), "w").close()
        self.assertEqual(run(tests)[0], 0)

    def test_demo_build_needs_no_test_framework(self):
        # A tree of its own (links to the sources, the scripts, no build folder) on a machine
        # without GoogleTest: cmake configures for real, with GTest hidden from it, and a
        # build is only recorded. The demo's build configures and asks for the module and the
        # .NET parts alone; the full build leaves the C++ tests out, says so and records it,
        # and the demo's build in the folder it configured asks for the same as before.
        tree = os.path.join(self.tmp, "tree")
        os.mkdir(tree)
        for name in os.listdir(ROOT):
            if name not in ("build", ".git"):
                os.symlink(os.path.join(ROOT, name), os.path.join(tree, name))
        bin_dir = os.path.join(self.tmp, "bin")
        os.mkdir(bin_dir)
        log = os.path.join(self.tmp, "builds")

        def fake_cmake(hidden):
            with open(os.path.join(bin_dir, "cmake"), "w") as f:
                f.write(_CMAKE_WITHOUT_GTEST % {"cmake": shutil.which("cmake"), "log": log, "hidden": hidden})
            os.chmod(os.path.join(bin_dir, "cmake"), 0o755)

        fake_cmake("ON")
        ver = "%d.%d" % sys.version_info[:2]
        env = child_env(SV_VERSIONS=ver, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        env.pop("CI", None)
        build = os.path.join(tree, "scripts", "build")
        status, out, err = run([build, "--demo"], env)
        self.assertEqual((status, out), (0, ""), err)
        tag = ver.replace(".", "")
        demo_targets = ["orlask_coreclrwrap", "sheetvellum_py" + tag, "sv_interop", "sv_library",
                        "svstub_fallow_py" + tag, "svstub_pyfiles_py" + tag,
                        "svstub_specularium_py" + tag]

        def builds():
            with open(log) as f:
                lines = f.read().splitlines()
            os.remove(log)
            return lines

        def demo_build_asks_for_its_own_targets():
            recorded = builds()
            self.assertEqual(len(recorded), 1, recorded)
            targets = recorded[0].split(" --target ")[1].split()
            self.assertEqual(sorted(t for t in targets if not t.startswith("cmake_")),
                             demo_targets)

        demo_build_asks_for_its_own_targets()
        cache = os.path.join(tree, "build", "cmake", "CMakeCache.txt")

        def full_build_has_cpp_tests():
            status, out, err = run([build], env)
            self.assertEqual(status, 0, err)
            self.assertEqual(len(builds()), 1)
            with open(cache) as f:
                built = "SV_CPP_TESTS_BUILT:INTERNAL=ON\n" in f.read()
            self.assertEqual("GoogleTest not found: the C++ tests are not built" in err, not built)
            return built

        self.assertFalse(full_build_has_cpp_tests())
        status, out, err = run([build, "--demo"], env)
        self.assertEqual((status, out), (0, ""), err)
        demo_build_asks_for_its_own_targets()
        # GoogleTest installed since (where this machine has it: no longer hidden): the next
        # full build configures again and builds the C++ tests.
        with open(os.path.join(ROOT, "build", "cmake", "CMakeCache.txt")) as f:
            if "SV_CPP_TESTS_BUILT:INTERNAL=ON\n" not in f.read():
                self.skipTest("GoogleTest is not installed here")
        fake_cmake("OFF")
        self.assertTrue(full_build_has_cpp_tests())

    def test_readme_example_runs_outside_the_repository(self):
        # The README's lines as a user outside this tree runs them, in a folder of its own
        # with the program saved as main.py: REPO set by its first line (to this tree), the
        # interpreter named by its version (this one), nothing else set beforehand.
        shell, code = readme_example()
        with open(os.path.join(self.tmp, "main.py"), "w") as f:
            f.write(code)
        ver = "%d.%d" % sys.version_info[:2]
        env = child_env()
        for name in ("REPO", "PYTHONPATH", "NETCORE_WRAPPER_NETCORE_DIR_orlask",
                     "NETCORE_WRAPPER_ASSEMBLY_DIR_orlask"):
            env.pop(name, None)
        self.assertTrue(shell.startswith("REPO="), shell)
        script = "REPO='%s'\n%s" % (ROOT, shell.split("\n", 1)[1].replace(" 3.13 ", " %s " % ver))
        status, out, err = run(["bash", "-c", "cd '%s' && %s" % (self.tmp, script)], env)
        self.assertEqual((status, err), (0, ""))
        lines = out.splitlines()
        self.assertEqual(lines[0], "sample %s" % (sample_rows()[0],))
        answer = json.loads(lines[1])
        self.assertEqual((answer["ok"], answer["cell"], answer["value"]), (True, "C9", 2295))
        for ext in ("xlsx", "html", "pdf"):
            self.assertTrue(os.path.getsize(os.path.join(self.tmp, "sample." + ext)))

        # The JSON the demo prints in full is a workbook's JSON the module takes back.
        status, out, err = run([sys.executable, DEMO, "--full", "--out", self.tmp, SAMPLE])
        self.assertEqual((status, err), (0, ""))
        wb = sv.VellumWorkbook()
        wb.import_excel_file_from_json(printed_json_text(out))
        self.assertEqual(json.loads(wb.export_to_json())["sheets"][0]["rows"], sample_rows())

    def test_demo_without_dotnet_names_what_is_missing(self):
        # A machine without the .NET SDK: the demo stops before its build configures
        # anything, with one line naming what to install and where the README says how.
        bin_dir = os.path.join(self.tmp, "bin")
        os.mkdir(bin_dir)
        for tool in ("bash", "dirname"):
            os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
        status, out, err = run([os.path.join(ROOT, "scripts", "demo")], child_env(PATH=bin_dir))
        self.assertEqual((status, out, err), (1, "", (
            "scripts/build: the .NET SDK 10 is not installed (no dotnet command on PATH); "
            "README.md, \"Set up on a fresh machine\", says how to install it\n")))

    @unittest.skipUnless(sys.version_info[:2] == newest_staged(),
                         "one interpreter is enough to build C#")
    def test_a_csharp_build_leaves_no_server_running(self):
        # A project beside the stand-ins' own build settings, built by hand with the SDK's
        # switches for its servers unset: once the build has ended, no process it started
        # (marked by a variable of its own) is left.
        folder = os.path.join(self.tmp, "standins")
        os.makedirs(os.path.join(folder, "probe"))
        shutil.copy(os.path.join(ROOT, "standins", "Directory.Build.props"), folder)
        with open(os.path.join(folder, "probe", "Probe.csproj"), "w") as f:
            f.write('<Project Sdk="Microsoft.NET.Sdk"><PropertyGroup><TargetFramework>net10.0'
                    '</TargetFramework></PropertyGroup></Project>')
        with open(os.path.join(folder, "probe", "Probe.cs"), "w") as f:
            f.write("public static class Probe { public static int One() => 1; }")
        mark = "sv-build-%d" % os.getpid()
        # The SDK keeps scratch folders in the temporary folder: this test's own.
        scratch = os.path.join(self.tmp, "tmp")
        os.mkdir(scratch)
        env = child_env(SV_BUILD_MARK=mark, TMPDIR=scratch)
        for key in ("UseSharedCompilation", "MSBUILDDISABLENODEREUSE", "DOTNET_CLI_USE_MSBUILD_SERVER"):
            env.pop(key, None)
        status, out, err = run(["dotnet", "build", os.path.join(folder, "probe", "Probe.csproj"),
                                "--nologo", "-v", "quiet"], env)
        self.assertEqual(status, 0, out + err)
        left = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if ("SV_BUILD_MARK=" + mark).encode() in f.read().split(b"\0"):
                        with open("/proc/%s/cmdline" % pid, "rb") as c:
                            left.append(c.read().replace(b"\0", b" ").decode())
            except OSError:
                pass
        self.assertEqual(left, [])

    @unittest.skipUnless(sys.version_info[:2] == newest_staged(),
                         "one interpreter is enough to run the SDK")
    def test_the_builds_dotnet_commands_leave_nothing_in_the_temporary_folder(self):
        # The command with which the build restores the C# tests' packages, run again with
        # this test's folder as the system's temporary folder: the SDK's scratch (the
        # NuGetScratch folder at least) goes into the build folder instead.
        ninja, cmake_dir = shutil.which("ninja"), os.path.join(ROOT, "build", "cmake")
        if not ninja or not os.path.exists(os.path.join(cmake_dir, "build.ninja")):
            self.skipTest("the build's commands are read from a Ninja build folder")
        commands = subprocess.check_output([ninja, "-C", cmake_dir, "-t", "commands",
                                            "sv_library_tests_restore"], universal_newlines=True)
        restore = [c for c in commands.splitlines() if " restore " in c][-1]
        scratch = os.path.join(self.tmp, "tmp")
        os.mkdir(scratch)
        status, out, err = run(["sh", "-c", restore], child_env(TMPDIR=scratch))
        self.assertEqual(status, 0, out + err)
        self.assertEqual(os.listdir(scratch), [])

    @unittest.skipUnless(sys.version_info[:2] == newest_staged(),
                         "scripts/demo runs the newest interpreter only")
    def test_demo_build_is_quiet_when_up_to_date(self):
        # scripts/test has just built everything, so the demo's build has nothing to do
        # (scripts/bench times it).
        status, out, err = run([os.path.join(ROOT, "scripts", "build"), "--demo"])
        self.assertEqual((status, out, err), (0, "", ""))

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
