"""The store of open workbooks under threads and the collectors: eight threads importing into
new and reused workbooks, re-importing over their uids, editing by object and by uid (values
and formulas the engine calculates from the cells they refer to), reading back by uid and
saving as xlsx and JSON, while Python's and the runtime's collectors run and the store packs
the workbooks nobody holds. Every acknowledged edit is kept, and what a uid answers is what
was last written under it. With a budget of none (in a child process, as the variable is read
once), every workbook nobody holds is packed and written to a spill file in a private folder
under the file cache folder (its name gone at once), read back at its next use, and the folder
goes when the process ends; another process's sweep leaves a running process's folder, with
file locks off too; FIFOs planted where the store looks are never opened; a cache folder name
the system refuses keeps the workbooks in memory, with one warning."""
import gc
import io
import json
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import unittest
import uuid

import orlask.sheetvellum as sv
from generated_support import collect_managed_garbage
from support import HERE, run_python, tests_env

VW = sv.VellumWorkbook
CSV = sv.WeftLoadFormat.CSV
DATA = b"a,b\n1,2\n3,4\n"
BASE = {(0, 0): "a", (0, 1): "b", (1, 0): 1.0, (1, 1): 2.0, (2, 0): 3.0, (2, 1): 4.0}


def service():
    return sv.VellumService._cast_to(VW())[1]


def cells_of(json_text):
    """The first sheet's cells, by (row, col), numbers as floats."""
    out = {}
    for r, row in enumerate(json.loads(json_text)["sheets"][0]["rows"]):
        for c, v in enumerate(row):
            if v is not None:
                out[(r, c)] = float(v) if isinstance(v, (int, float)) and not isinstance(v, bool) else v
    return out


class StoreStressTest(unittest.TestCase):
    def test_threads_collectors_and_packing_keep_every_acknowledged_edit(self):
        run = uuid.uuid4().hex[:8]
        threads_n, steps, uids_per_thread = 8, 160, 3
        models = [dict() for _ in range(threads_n)]
        failures = []

        def work(me):
            rng = random.Random(100 + me)
            model = models[me]
            reused = VW()
            reused_owns = None  # the uid whose workbook is the reused object
            try:
                for step in range(steps):
                    uid = "py-stress-%s-%d-%d" % (run, me, rng.randrange(uids_per_thread))
                    cells = model.get(uid)
                    op = rng.randrange(10 if cells is not None else 2)
                    if op == 0:  # a new object, dropped at once
                        VW().import_excel_file(uid, io.BytesIO(DATA), CSV)
                        model[uid] = dict(BASE)
                        if reused_owns == uid:
                            reused_owns = None
                    elif op == 1:  # the reused object takes the uid, closing the one it had
                        reused.import_excel_file(uid, io.BytesIO(DATA), CSV)
                        if reused_owns not in (None, uid):
                            del model[reused_owns]
                        model[uid] = dict(BASE)
                        reused_owns = uid
                    elif op in (2, 3, 4):
                        row, col = rng.randrange(1, 6), rng.randrange(2)
                        value = float(rng.randrange(100000))
                        p = json.dumps({"row": row, "col": col, "value": value})
                        if op == 2:
                            ack = service().update_cell(p, uid)
                        elif op == 3 and reused_owns == uid:
                            ack = reused.update_cell(p, None)
                        else:
                            ack = VW().update_cell(p, uid)
                        self.assertIs(json.loads(ack)["ok"], True)
                        cells[(row, col)] = value
                        if (row, 2) in cells:  # the formula of the row (column C holds only them) follows
                            cells[(row, 2)] = sum(v for (r, c), v in cells.items()
                                                  if r == row and c < 2 and isinstance(v, float))
                    elif op == 5:  # a formula over the cells, calculated from them now
                        row = rng.randrange(1, 6)
                        ack = json.loads(VW().update_cell(
                            json.dumps({"row": row, "col": 2, "value": "=SUM(A%d:B%d)" % (row + 1, row + 1)}), uid))
                        total = sum(v for (r, c), v in cells.items() if r == row and c < 2 and isinstance(v, float))
                        if ack["value"] != total:
                            failures.append((uid, "formula", ack["value"], total))
                        cells[(row, 2)] = float(total)
                    elif op == 6:  # the JSON by uid, as a text or written to a stream
                        if rng.randrange(2):
                            text = VW().get_json_str_by_uid(uid, None)
                        else:
                            out = io.BytesIO()
                            self.assertIs(VW().json_to_stream_by_uid(out, uid, None), True)
                            text = out.getvalue().decode()
                        got = cells_of(text)
                        if got != cells:
                            failures.append((uid, "JSON by uid", got, dict(cells)))
                    elif op == 7:  # saved as xlsx by uid (into the cache) and read back
                        name = "py-stress-%s-%d.xlsx" % (run, me)
                        service().download("{}", uid, name)
                        copy = VW()
                        copy.import_excel_file(io.BytesIO(service().get_file(name).read()), sv.WeftLoadFormat.XLSX)
                        got = cells_of(copy.export_to_json())
                        if got != cells:
                            failures.append((uid, "xlsx by uid", got, dict(cells)))
                    elif op == 8:
                        gc.collect()
                    else:
                        collect_managed_garbage(1 << 18, 8)
            except Exception as e:  # reported below, in the main thread
                failures.append(("thread %d" % me, repr(e)))

        threads = [threading.Thread(target=work, args=(k,)) for k in range(threads_n)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(600)
        self.assertFalse(any(t.is_alive() for t in threads), "a worker hangs")
        gc.collect()
        collect_managed_garbage(1 << 18, 8)
        for model in models:
            for uid, cells in model.items():
                got = cells_of(VW().get_json_str_by_uid(uid, None))
                if got != cells:
                    failures.append((uid, "at the end", got, cells))
        self.assertEqual(failures, [])


BUDGET = "SHEETVELLUM_STORE_BUDGET_MB"

# Run in a child with a budget of none: imports under uids that hold path text, each edited by
# uid and dropped, until the store has written them to its spill file under the file cache
# folder (held open, its name removed from the process's folder at once); then reads them back
# by uid, edits again, and reports what it saw.
WRITE_THREE = r"""
import glob, io, json, os, stat, sys
import orlask.sheetvellum as sv
from generated_support import collect_managed_garbage

cache = sys.argv[1]
sv.Config.set_file_cache_directory(cache)
own = os.path.join(cache, "sheetvellum-store-%d-" % os.getpid())

def spilled():
    # The bytes in this process's spill files under the cache: open, their names gone.
    n = 0
    for fd in os.listdir("/proc/self/fd"):
        try:
            target = os.readlink("/proc/self/fd/" + fd)
        except OSError:
            continue
        if target.startswith(own) and target.endswith(".packed (deleted)"):
            n += os.fstat(int(fd)).st_size
    return n

uids = ["../../escape/a", "b/../../c", "plain d"]
for n, uid in enumerate(uids):
    sv.VellumWorkbook().import_excel_file(uid, io.BytesIO(b"a,b\n1,2\n3,4\n"), sv.WeftLoadFormat.CSV)
    sv.VellumWorkbook().update_cell(json.dumps({"cell": "C2", "value": "first %d" % n}), uid)
    sv.VellumWorkbook().update_cell(json.dumps({"cell": "A1", "value": n}), uid)
# The workbook reached last by uid is left as it is: another one is.
sv.VellumWorkbook().import_excel_file("bystander", io.BytesIO(b"x\n"), sv.WeftLoadFormat.CSV)
sv.VellumWorkbook().update_cell('{"cell": "A2", "value": 1}', "bystander")
for _ in range(200):   # until the pool thread has written the three (a block of 4 KiB or more each)
    collect_managed_garbage(1 << 18, 8)
    if spilled() > 2 * 4096:
        break
"""

WRITTEN_CHILD = WRITE_THREE + r"""
folders = glob.glob(own + "*")
out = {"spilled": spilled(), "folders": [os.path.basename(f) for f in folders],
       "inside": sorted(n for f in folders for n in os.listdir(f)),
       "modes": sorted(set(oct(stat.S_IMODE(os.stat(f).st_mode)) for f in folders))}
for n, uid in enumerate(uids):
    sv.VellumWorkbook().update_cell(json.dumps({"cell": "C3", "value": "second %d" % n}), uid)
out["rows"] = [json.loads(sv.VellumWorkbook().get_json_str_by_uid(uid, None))["sheets"][0]["rows"] for uid in uids]
print(json.dumps(out))
"""


class StoreBudgetTest(unittest.TestCase):
    def written(self, cache, timeout=600):
        status, out, err = run_python(WRITTEN_CHILD.replace("sys.argv[1]", repr(cache)),
                                      tests_env(**{BUDGET: "0"}), timeout=timeout)
        self.assertEqual(status, 0, err)
        seen = json.loads(out.strip().splitlines()[-1])
        self.assertGreater(seen["spilled"], 2 * 4096, seen)
        # A folder of the process's own, private to its user, named by the store alone; the
        # spill file's name is gone at once, the lock file's when the process ends.
        self.assertEqual(len(seen["folders"]), 1, seen)
        self.assertRegex(seen["folders"][0], r"^sheetvellum-store-[0-9]+-[0-9a-f]{16}$")
        self.assertEqual(seen["inside"], ["owner.lock"])
        self.assertEqual(seen["modes"], ["0o700"])
        for n, rows in enumerate(seen["rows"]):
            self.assertEqual(rows, [[n, "b"], [1, 2, "first %d" % n], [3, 4, "second %d" % n]])

    def test_past_the_budget_workbooks_go_to_a_private_folder_that_goes_with_the_process(self):
        cache = tempfile.mkdtemp(prefix="svcache-")
        self.addCleanup(shutil.rmtree, cache, True)
        self.written(cache)
        # The process ended: its folder went with it.
        self.assertEqual(os.listdir(cache), [])

    def test_a_running_process_s_folder_stays_whatever_file_locking_does(self):
        # Two processes under one cache folder, .NET's file locks off in both: the second's
        # first write sweeps the folder while the first runs, and leaves its folder.
        cache = tempfile.mkdtemp(prefix="svcache-")
        self.addCleanup(shutil.rmtree, cache, True)
        env = tests_env(**{BUDGET: "0", "DOTNET_SYSTEM_IO_DISABLEFILELOCKING": "1"})
        first = subprocess.Popen(
            [sys.executable, "-c", (WRITE_THREE + r"""
print(json.dumps(sorted(os.listdir(cache))), flush=True)
sys.stdin.readline()
print(json.dumps([sorted(os.listdir(cache))] + [json.loads(sv.VellumWorkbook().get_json_str_by_uid(uid, None))
                                               ["sheets"][0]["rows"] for uid in uids]))
""").replace("sys.argv[1]", repr(cache))],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
        try:
            before = json.loads(first.stdout.readline())
            self.assertEqual(len(before), 1, before)
            second = ("import glob, io, os, sys\n"
                      "import orlask.sheetvellum as sv\n"
                      "from generated_support import collect_managed_garbage\n"
                      "sv.Config.set_file_cache_directory(%r)\n"
                      "for uid in ('x', 'bystander'):\n"
                      "    sv.VellumWorkbook().import_excel_file(uid, io.BytesIO(b'a\\n1\\n'), sv.WeftLoadFormat.CSV)\n"
                      "    sv.VellumWorkbook().update_cell('{\"cell\": \"A2\", \"value\": 2}', uid)\n"
                      "for _ in range(200):   # until its first write (the sweep comes before)\n"
                      "    collect_managed_garbage(1 << 18, 8)\n"
                      "    if glob.glob(os.path.join(%r, 'sheetvellum-store-%%d-*' %% os.getpid())):\n"
                      "        break\n"
                      "else:\n"
                      "    sys.exit('nothing written')\n" % (cache, cache))
            status, out, err = run_python(second, env, timeout=600)
            self.assertEqual(status, 0, err)
            out, err = first.communicate("go\n", timeout=600)
        finally:
            if first.poll() is None:
                first.kill()
                first.communicate()
        self.assertEqual(first.returncode, 0, err)
        after = json.loads(out.strip().splitlines()[-1])
        self.assertEqual(after[0], before)
        for n, rows in enumerate(after[1:]):
            self.assertEqual(rows, [[n, "b"], [1, 2, "first %d" % n], [3, 4]])
        self.assertEqual(os.listdir(cache), [])

    def test_fifos_planted_where_the_store_looks_are_left_and_nothing_stalls(self):
        # Another user may plant a FIFO as the lock file of a folder of the store's name form,
        # under a running process's id (1 always runs) or a gone one's; the store never opens
        # either, never waits, and leaves both.
        cache = tempfile.mkdtemp(prefix="svcache-")
        self.addCleanup(shutil.rmtree, cache, True)
        planted = ["sheetvellum-store-1-0123456789abcdef", "sheetvellum-store-2147483646-0123456789abcdef"]
        for name in planted:
            os.mkdir(os.path.join(cache, name), 0o700)
            os.mkfifo(os.path.join(cache, name, "owner.lock"))
        self.written(cache, timeout=120)
        self.assertEqual(sorted(os.listdir(cache)), planted)
        for name in planted:
            self.assertTrue(stat.S_ISFIFO(os.lstat(os.path.join(cache, name, "owner.lock")).st_mode))

    def test_a_cache_folder_name_the_system_refuses_keeps_the_workbooks_in_memory(self):
        # A NUL in the folder's name: no write can start there. The process goes on, every edit
        # answers, and one warning says so (standard error goes to a file the child reads).
        said = tempfile.NamedTemporaryFile(prefix="svsaid-", delete=False)
        said.close()
        self.addCleanup(os.unlink, said.name)
        code = r"""
import io, json, os
fd = os.open(%r, os.O_WRONLY | os.O_TRUNC)
os.dup2(fd, 2)
import orlask.sheetvellum as sv
from generated_support import collect_managed_garbage
sv.Config.set_file_cache_directory("/x/bad\0dir")
uids = ["nul-%%d" %% n for n in range(3)]
for uid in uids:
    sv.VellumWorkbook().import_excel_file(uid, io.BytesIO(b"a,b\n1,2\n"), sv.WeftLoadFormat.CSV)
    sv.VellumWorkbook().update_cell(json.dumps({"cell": "C2", "value": "edit"}), uid)
sv.VellumWorkbook().import_excel_file("bystander", io.BytesIO(b"x\n"), sv.WeftLoadFormat.CSV)
sv.VellumWorkbook().update_cell('{"cell": "A2", "value": 1}', "bystander")
for _ in range(200):   # until the pool thread has tried to write them
    collect_managed_garbage(1 << 18, 8)
    with open(%r) as f:
        if "warning" in f.read():
            break
print(json.dumps([json.loads(sv.VellumWorkbook().get_json_str_by_uid(uid, None))["sheets"][0]["rows"] for uid in uids]))
""" % (said.name, said.name)
        status, out, err = run_python(code, tests_env(**{BUDGET: "0"}), timeout=600)
        with open(said.name) as f:
            warnings = f.read()
        self.assertEqual(status, 0, err + warnings)
        self.assertEqual(json.loads(out.strip().splitlines()[-1]), [[["a", "b"], [1, 2, "edit"]]] * 3)
        self.assertEqual(warnings.count("warning: a dropped workbook cannot be written under '/x/bad\\0dir'"), 1, warnings)

    @unittest.skipIf(os.environ.get(BUDGET) == "0", "this is the child")
    def test_the_stress_with_every_dropped_workbook_written(self):
        cache = tempfile.mkdtemp(prefix="svcache-")
        self.addCleanup(shutil.rmtree, cache, True)
        code = ("import sys, unittest; sys.path.insert(0, %r); import orlask.sheetvellum as sv; "
                "sv.Config.set_file_cache_directory(%r); "
                "sys.exit(not unittest.main(module='test_store_stress', argv=['x', 'StoreStressTest'], "
                "exit=False).result.wasSuccessful())") % (HERE, cache)
        status, out, err = run_python(code, tests_env(**{BUDGET: "0"}), timeout=900)
        self.assertEqual(status, 0, err)
        self.assertEqual(os.listdir(cache), [])


if __name__ == "__main__":
    unittest.main()
