"""fork() after the runtime started: a forked child never enters managed code (every
such call raises RuntimeError naming the start methods to use instead), leaves the
runtime alone when it exits, and handles its own signals; the parent keeps working
whatever the child does."""
import os
import tempfile
import unittest

from support import run_python

FORKED = ('the .NET runtime cannot be used in a forked child process; start child '
          'processes with the "spawn" or "forkserver" start method, and with "forkserver" '
          'import orlask.sheetvellum in the child, not in the server\'s preload')
ENDED = 70   # status of a child ended before it returned into .NET

# Each scenario runs in a fresh interpreter that has made managed objects before it
# forks; PARENT_WORKS is printed only when the parent's calls still work afterwards.
_PRELUDE = r"""
import os, signal, sys, time, warnings
warnings.simplefilter("ignore")   # 3.12+: fork() of a multi-threaded process
import orlask.sheetvellum as sv
wb = sv.VellumWorkbook()


def check_parent():
    fresh = sv.VellumWorkbook()
    assert str(fresh.get_type()) == str(wb.get_type())
    print("PARENT_WORKS")
"""

_USE = r"""
def refused(fn, *args):
    try:
        fn(*args)
    except RuntimeError as e:
        return str(e)
    return "no error"

pid = os.fork()
if pid == 0:
    texts = [refused(sv.VellumWorkbook),                        # creation slot
             refused(wb.get_type),                              # instance method
             refused(lambda: wb.export_to_json("x.json")),      # generated method
             refused(sv.VellumWorkbook._type_of),               # static built-in
             refused(repr, wb),
             refused(hash, wb)]
    del wb        # the deallocator leaves the parent's handle alone
    import gc; gc.collect()
    print("CHILD", "|".join(sorted(set(texts))))
    sys.stdout.flush()
    os._exit(0)
_, status = os.waitpid(pid, 0)
print("STATUS", status)
check_parent()
"""

_EXIT = r"""
pid = os.fork()
if pid == 0:
    sys.exit(0)      # interpreter exit: atexit, module teardown, static destructors
_, status = os.waitpid(pid, 0)
print("STATUS", status)
check_parent()
"""

_TERM = r"""
r, w = os.pipe()
pid = os.fork()
if pid == 0:
    os.close(r)
    os.write(w, b"x")
    time.sleep(30)
    os._exit(3)
os.close(w)
os.read(r, 1)
os.kill(pid, signal.SIGTERM)
_, status = os.waitpid(pid, 0)
print("SIGNALLED", os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGTERM)
check_parent()
"""

# A worker's use of the module: the text of the error it meets, or "no error".
_USE_IN_WORKER = r"""
def use(_):
    try:
        sv.VellumWorkbook()
        return "no error"
    except RuntimeError as e:
        return str(e)
"""

_POOL = r"""
import multiprocessing
""" + _USE_IN_WORKER + r"""
def double(x):
    return 2 * x

ctx = multiprocessing.get_context("fork")
with ctx.Pool(2) as pool:                # __exit__ terminates the workers
    print("PLAIN", pool.map(double, range(4)))
    print("USE", sorted(set(pool.map(use, range(4)))))
pool = ctx.Pool(2)
pool.map(double, range(2))
pool.close()
pool.join()
check_parent()
"""

# A Python file object whose readinto, called from .NET during the process's first import,
# forks (FORK) or runs a subprocess (RUN). The forked child runs Python code, then is
# ended before it returns into .NET; the parent's import and later calls work.
_IN_CALLBACK = r"""
import io, subprocess
CSV = b"a,b\n1,2\n"

class Source(io.RawIOBase):
    def __init__(self):
        self.pos, self.pid = 0, None
    def readable(self): return True
    def seekable(self): return True
    def seek(self, offset, whence=0):
        self.pos = [offset, self.pos + offset, len(CSV) + offset][whence]
        return self.pos
    def tell(self): return self.pos
    def readinto(self, b):
        if self.pid is None:
            if MODE == "fork":
                self.pid = os.fork()
                if self.pid == 0:
                    print("CHILD_RAN_PYTHON")
            else:
                self.pid = subprocess.call([sys.executable, "-c", "print('SUBPROCESS_RAN')"])
        n = min(len(b), len(CSV) - self.pos)
        b[:n] = CSV[self.pos:self.pos + n]
        self.pos += n
        return n

source = Source()
book = sv.VellumWorkbook()
book.import_excel_file(source, sv.WeftLoadFormat.CSV)
if MODE == "fork":
    _, status = os.waitpid(source.pid, 0)
    print("CHILD_STATUS", os.WEXITSTATUS(status) if os.WIFEXITED(status) else -os.WTERMSIG(status))
assert '"a"' in book.export_to_json()
book.import_excel_file(io.BytesIO(b"x\n1\n"), sv.WeftLoadFormat.CSV)
check_parent()
"""

# Workers of a forkserver that preloaded the module are forked from a process whose
# runtime is running: the error says what to do in that case. The worker's function lives
# in a module of its own (WORKER), so that the workers can import it.
_PRELOAD_WORKER = "import orlask.sheetvellum as sv\n" + _USE_IN_WORKER

_PRELOAD = r"""
import multiprocessing
sys.path.insert(0, WORKER)
import preload_worker
ctx = multiprocessing.get_context("forkserver")
ctx.set_forkserver_preload(["orlask.sheetvellum"])
with ctx.Pool(1) as pool:
    print("USE", pool.map(preload_worker.use, [0]))
check_parent()
"""


class ForkTest(unittest.TestCase):
    def run_scenario(self, body):
        status, out, err = run_python(_PRELUDE + body, timeout=120)
        self.assertEqual(status, 0, "parent died: status %s\n%s\n%s" % (status, out, err))
        lines = out.splitlines()
        self.assertIn("PARENT_WORKS", lines, out + err)
        return lines

    def test_child_that_uses_the_module(self):
        lines = self.run_scenario(_USE)
        self.assertIn("CHILD " + FORKED, lines)
        self.assertIn("STATUS 0", lines)

    def test_child_that_exits_normally(self):
        self.assertIn("STATUS 0", self.run_scenario(_EXIT))

    def test_child_that_is_terminated(self):
        self.assertIn("SIGNALLED True", self.run_scenario(_TERM))

    def test_fork_inside_a_callback_from_dotnet(self):
        for attempt in range(3):   # the old fault killed the parent most of the time
            lines = self.run_scenario('MODE = "fork"\n' + _IN_CALLBACK)
            self.assertIn("CHILD_RAN_PYTHON", lines)
            self.assertIn("CHILD_STATUS %d" % ENDED, lines)

    def test_subprocess_inside_a_callback_from_dotnet(self):
        self.assertIn("SUBPROCESS_RAN", self.run_scenario('MODE = "run"\n' + _IN_CALLBACK))

    def test_forkserver_preload_advice(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "preload_worker.py"), "w") as f:
                f.write(_PRELOAD_WORKER)
            lines = self.run_scenario("WORKER = %r\n%s" % (folder, _PRELOAD))
        self.assertIn("USE [%r]" % FORKED, lines)

    def test_multiprocessing_pool_with_fork(self):
        lines = self.run_scenario(_POOL)
        self.assertIn("PLAIN [0, 2, 4, 6]", lines)
        self.assertIn("USE [%r]" % FORKED, lines)


if __name__ == "__main__":
    unittest.main()
