"""The raw I/O rows through which managed code uses Python file objects, called by the
managed stand-in: row by row with their codes, and through the stand-in's managed Stream
adapter, so that real .NET stream code (CopyTo, Write loops, Length) reads and writes
Python file objects."""
import ctypes
import io
import os
import sys
import tempfile
import unittest

import stream_support as t
from orlask.sheetvellum import VellumWorkbook, WeftLoadFormat
from support import row_function, run_python

HERE = os.path.dirname(os.path.abspath(__file__))

# A raw file that keeps every buffer it is handed, through the public import path and the
# one-byte and bulk rows; afterwards it scribbles over all of them.
_KEEPER_CHILD = r"""
import ctypes, io, sys
sys.path.insert(0, %r)
import orlask.sheetvellum as sv
import stream_support as t

class Keeper(io.RawIOBase):
    def __init__(self, data):
        self.data, self.pos, self.kept = bytearray(data), 0, []
    def readable(self): return True
    def writable(self): return True
    def seekable(self): return True
    def seek(self, offset, whence=0):
        self.pos = [offset, self.pos + offset, len(self.data) + offset][whence]
        return self.pos
    def tell(self): return self.pos
    def readinto(self, b):
        m = memoryview(b)
        self.kept.append(m)
        chunk = self.data[self.pos:self.pos + len(m)]
        m[:len(chunk)] = chunk
        self.pos += len(chunk)
        return len(chunk)
    def write(self, b):
        m = memoryview(b)
        self.kept.append(m)
        self.data[self.pos:self.pos + len(m)] = m.tobytes()
        self.pos += len(m)
        return len(m)

W = sv.WeftLoadFormat
keeper = Keeper(b"a,b\n1,2\n")
first = sv.VellumWorkbook()
first.import_excel_file(keeper, W.CSV)
buf = ctypes.create_string_buffer(b"native")
assert t.raw_row(keeper, t.ROW_READBYTE) == (-1, None)
assert t.raw_row(keeper, t.ROW_WRITE, 6, 0, buf) == (6, None)
assert t.raw_row(keeper, t.ROW_READ, 6, 0, buf)[1] is None
saved = first.export_to_json()
second = sv.VellumWorkbook()
second.import_excel_file("u", io.BytesIO(b"x,y\n3,4\n"), W.CSV)
expected = second.export_to_json()
for m in keeper.kept:
    if not m.readonly:
        m[:] = b"Z" * len(m)
assert buf.raw == b"native\0", buf.raw
assert first.export_to_json() == saved
assert second.export_to_json() == expected
third = sv.VellumWorkbook()
third.import_excel_file("u", io.BytesIO(b"x,y\n3,4\n"), W.CSV)
assert third.export_to_json() == expected
print("OK")
"""

# The interpreter's own file types with readinto or write replaced on the instance (as
# progress or logging code does): the replacement keeps every buffer it is handed and,
# after unrelated work, writes through each writable one. Nothing else changes and
# nothing crashes.
_REPLACED_CHILD = r"""
import io, os, sys, tempfile
import orlask.sheetvellum as sv
W = sv.WeftLoadFormat
CSV = b"a,b\n1,2\n" + b"".join(b"%d,%d\n" % (i, i * i) for i in range(20000))
kept = []

def keeping(method):
    def wrapper(b):
        m = memoryview(b)
        kept.append(m)
        return method(m)
    return wrapper

def load(f):
    book = sv.VellumWorkbook()
    book.import_excel_file("u", f, W.CSV)  # one uid: the JSON texts differ only by content
    return book

direct = load(io.BytesIO(CSV)).export_to_json()
bio = io.BytesIO(CSV)
bio.readinto = keeping(bio.readinto)
first = load(bio)
fd, path = tempfile.mkstemp()
os.write(fd, CSV)
os.close(fd)
buffered = open(path, "rb")
buffered.raw.readinto = keeping(buffered.raw.readinto)
second = load(buffered)
out = io.BytesIO()
out.write = keeping(out.write)
first.save_to_xlsx(out)
written = open(path + ".xlsx", "wb")
written.raw.write = keeping(written.raw.write)
first.save_to_xlsx(written)
written.close()
assert kept, "the replaced methods were not called"
assert first.export_to_json() == direct and second.export_to_json() == direct
others = [load(io.BytesIO(CSV)) for _ in range(3)]
for m in kept:
    if not m.readonly:
        m[:] = b"Z" * len(m)
for book in [first, second] + others:
    assert book.export_to_json() == direct
again = io.BytesIO()
first.save_to_xlsx(again)
assert again.getvalue() == out.getvalue()
with open(path + ".xlsx", "rb") as f:
    assert f.read() == out.getvalue()
buffered.close()
os.unlink(path)
os.unlink(path + ".xlsx")
print("OK")
"""

# The io classes replaced, on io and on _io, by subclasses whose readinto and write keep
# every buffer they are handed, before the module's first stream argument. Imports, saves
# and the one-byte rows over them, and over the interpreter's own buffered reader around
# such a raw file, lend them memory the interpreter owns: writing through every kept view
# afterwards changes nothing, and later work reads the same content.
_IO_CLASSES_REPLACED_CHILD = r"""
import _io, ctypes, io, os, sys, tempfile
sys.path.insert(0, %r)
kept = []

def keeping(base):
    class Keeping(base):
        def readinto(self, b):
            m = memoryview(b)
            kept.append(m)
            return base.readinto(self, m)
        def write(self, b):
            m = memoryview(b)
            kept.append(m)
            return base.write(self, m)
    return Keeping

RealBytesIO, RealBufferedReader = _io.BytesIO, _io.BufferedReader
for name in ("FileIO", "BytesIO", "BufferedReader", "BufferedWriter", "BufferedRandom"):
    cls = keeping(getattr(_io, name))
    setattr(io, name, cls)
    setattr(_io, name, cls)

import orlask.sheetvellum as sv
import stream_support as t
CSV = b"a,b\n" + b"".join(b"%%d,%%d\n" %% (i, i * i) for i in range(3000))
fd, path = tempfile.mkstemp()
os.write(fd, CSV)
os.close(fd)

def load(f):
    book = sv.VellumWorkbook()
    book.import_excel_file("u", f, sv.WeftLoadFormat.CSV)  # one uid: the JSON texts differ only by content
    return book

def sources():
    return [io.FileIO(path, "rb"), io.BytesIO(CSV), RealBufferedReader(io.FileIO(path, "rb"), 16)]

expected = load(RealBytesIO(CSV)).export_to_json()
books = [load(f) for f in sources()]
saved = RealBytesIO()
books[0].save_to_xlsx(saved)
out = io.BytesIO()
books[0].save_to_xlsx(out)
written = io.FileIO(path + ".xlsx", "wb")
books[0].save_to_xlsx(written)
written.close()
assert out.getvalue() == saved.getvalue()
buf = ctypes.create_string_buffer(b"native")
assert t.raw_row(io.BytesIO(b"xy"), t.ROW_READBYTE) == (ord("x"), None)
assert t.raw_row(io.FileIO(path, "rb"), t.ROW_READBYTE) == (ord("a"), None)
assert t.raw_row(RealBufferedReader(io.FileIO(path, "rb"), 16), t.ROW_READ, 6, 0, buf) == (6, None)
assert t.raw_row(io.BytesIO(b"abcdef"), t.ROW_READ, 6, 0, buf) == (6, None)
sink = io.BytesIO()
assert t.raw_row(sink, t.ROW_WRITE_BYTE, 0x41) == (1, None)
assert t.raw_row(sink, t.ROW_WRITE, 6, 0, buf) == (6, None)
assert sink.getvalue() == b"Aabcdef"
assert len(kept) > 10, len(kept)
for m in kept:
    if m.readonly:
        m.tobytes()
    else:
        m[:] = b"Z" * len(m)
assert buf.raw == b"abcdef\0", buf.raw
for book in books + [load(f) for f in sources()]:
    assert book.export_to_json() == expected
with open(path + ".xlsx", "rb") as f:
    assert f.read() == saved.getvalue()
os.unlink(path)
os.unlink(path + ".xlsx")
print("OK")
"""

# Subclasses of each of the interpreter's buffered classes whose readinto and write keep
# every argument, and subclasses that only pass it to the base class over raw files that
# keep theirs. After imports and saves through them, an unrelated import and save through
# the interpreter's own buffered classes, whose raw file writes through every kept view in
# the middle of each call, read and write the same as over plain BytesIO, and no kept
# argument shows the unrelated file's bytes. Then writing through every kept view changes
# nothing later either, and nothing crashes. (The files stay alive: a raw file's views may
# also point into its buffered file's own buffer, which the interpreter frees with it.)
_BUFFERED_SUBCLASS_CHILD = r"""
import io
import orlask.sheetvellum as sv
W = sv.WeftLoadFormat
CSV = b"a,b\n" + b"".join(b"%d,%d\n" % (i, i * i) for i in range(20000))
LATER = b"MARK,LATER\n" * 20000
kept, raw_kept, files = [], [], []

def keeping(base, into):
    class Keeping(base):
        def readinto(self, b):
            m = memoryview(b)
            into.append(m)
            return base.readinto(self, m)
        def write(self, b):
            m = memoryview(b)
            into.append(m)
            return base.write(self, m)
    return Keeping

def passing(base):
    class Passing(base):
        def readinto(self, b):
            return base.readinto(self, b)
        def write(self, b):
            return base.write(self, b)
    return Passing

def plant(views):
    for m in views:
        if not m.readonly:
            m[:] = (b"PLANTED,1\n" * (len(m) // 10 + 1))[:len(m)]

class Planter(io.RawIOBase):
    def __init__(self, data=b""):
        self.data, self.pos, self.shown = bytearray(data), 0, False
    def readable(self): return True
    def writable(self): return True
    def readinto(self, b):
        with memoryview(b) as m:
            chunk = self.data[self.pos:self.pos + len(m)]
            m[:len(chunk)] = chunk
        self.pos += len(chunk)
        self.shown = self.shown or any(b"MARK" in k.tobytes() for k in kept)
        plant(kept)
        return len(chunk)
    def write(self, b):
        plant(kept)
        with memoryview(b) as m:
            self.data += m
            return len(m)
    def getvalue(self):
        return bytes(self.data)

def load(f):
    book = sv.VellumWorkbook()
    book.import_excel_file("u", f, W.CSV)  # one uid: the JSON texts differ only by content
    return book

def saved(book, f, raw):
    files.append(f)
    book.json_to_stream(f, None)
    f.flush()
    return raw.getvalue()

expected = load(io.BytesIO(CSV)).export_to_json()
text = expected.encode("utf-8")
RawKeeping = keeping(io.BytesIO, raw_kept)
for make in (lambda base: keeping(base, kept), passing):
    raw = RawKeeping if make is passing else io.BytesIO
    Reader, Writer = make(io.BufferedReader), make(io.BufferedWriter)
    Random, Pair = make(io.BufferedRandom), make(io.BufferedRWPair)
    for f in (Reader(raw(CSV)), Random(raw(CSV)), Pair(raw(CSV), raw())):
        files.append(f)
        assert load(f).export_to_json() == expected, type(f)
    book = load(io.BytesIO(CSV))
    for out in (raw(), raw()):
        assert saved(book, Writer(out), out) == text
    out = raw()
    assert saved(book, Random(out), out) == text
    out = raw()
    assert saved(book, Pair(raw(), out), out) == text
assert kept and raw_kept, "the subclasses' methods were not called"
assert any(not m.readonly for m in kept) and any(m.readonly for m in kept)
plant(raw_kept)

later = load(io.BytesIO(LATER))
source = Planter(LATER)
assert load(io.BufferedReader(source)).export_to_json() == later.export_to_json()
assert not source.shown, "a kept argument shows a later import's bytes"
sink, out = Planter(), io.BytesIO()
later.json_to_stream(out, None)
assert saved(later, io.BufferedWriter(sink), sink) == out.getvalue()
plant(kept + raw_kept)
assert load(io.BufferedReader(Planter(LATER))).export_to_json() == later.export_to_json()
assert load(io.BytesIO(CSV)).export_to_json() == expected
print("OK")
"""

# Subclasses of BufferedReader and BufferedWriter whose readinto and write keep every
# argument and answer one byte a call, through an import and a save. Each kept argument
# holds its own call's byte, and no more memory than a small block per byte; once the views
# are dropped, the scratch blocks they held are given back, and what stays idle for later
# calls is under 512 KiB.
_KEEPING_ONE_BYTE_CHILD = r"""
import gc, io
import orlask.sheetvellum as sv
import _svprobe
CSV = b"a,b\n" + b"".join(b"%d,%d\n" % (i, i * i) for i in range(1000))
kept = []

class OneByteReader(io.BufferedReader):
    def readinto(self, b):
        m = memoryview(b)
        n = io.BufferedReader.readinto(self, m[:1])
        kept.append((m, n))
        return n

class OneByteWriter(io.BufferedWriter):
    def write(self, b):
        m = memoryview(b)
        n = io.BufferedWriter.write(self, m[:1])
        kept.append((m, n))
        return n

def load(f):
    book = sv.VellumWorkbook()
    book.import_excel_file("u", f, sv.WeftLoadFormat.CSV)  # one uid: the JSON texts differ only by content
    return book

def save(book):
    out = io.BytesIO()
    f = OneByteWriter(out)
    book.json_to_stream(f, None)
    f.flush()
    return out.getvalue()

def kept_while(work):
    # work()'s result and the bytes its kept views answered, checking the blocks they held
    idle, lent = _svprobe.scratch_bytes()
    result = work()
    held = _svprobe.scratch_bytes()[1] - lent
    assert held <= 65536 + 256 * len(kept), (held, len(kept))
    answered = b"".join(m[:n].tobytes() for m, n in kept)
    del kept[:]
    gc.collect()
    idle, after = _svprobe.scratch_bytes()
    assert (after, idle <= 512 * 1024) == (lent, True), (after, lent, idle)
    return result, answered

expected = load(io.BytesIO(CSV))
text = io.BytesIO()
expected.json_to_stream(text, None)
book, answered = kept_while(lambda: load(OneByteReader(io.BytesIO(CSV))))
assert (book.export_to_json(), answered) == (expected.export_to_json(), CSV)
saved, answered = kept_while(lambda: save(book))
assert saved == answered == text.getvalue()
print("OK")
"""

# The interpreter's own BufferedReader and BufferedWriter, exactly, with readinto or write
# set on the instance (as progress code does): it keeps every view it is handed. During one
# call, views over more blocks of the same size than the pool keeps idle are kept by buffered
# subclasses and dropped, so the pool is full when the call returns. Each view kept still
# shows what its call moved, after later reads and writes and after an import through such a
# reader, which reads the same as over plain BytesIO.
_INSTANCE_METHOD_CHILD = r"""
import ctypes, gc, io, sys
sys.path.insert(0, %r)
import orlask.sheetvellum as sv
import stream_support as t
N = 1000
DATA = bytes(range(1, 251)) * 4
CSV = b"a,b\n" + b"".join(b"%%d,%%d\n" %% (i, i * i) for i in range(20000))
kept, dropped = [], []

class Dropping(io.BufferedReader):
    def readinto(self, b):
        m = memoryview(b)
        dropped.append(m)
        return io.BufferedReader.readinto(self, m)

def fill_the_pool():
    buf = ctypes.create_string_buffer(N)
    for _ in range(8):
        assert t.raw_row(Dropping(io.BytesIO(DATA)), t.ROW_READ, N, 0, buf) == (N, None)
    del dropped[:]
    gc.collect()

def keeping(f, name, fill=False):
    base = getattr(type(f), name)
    def method(b):
        m = memoryview(b)
        n = base(f, m)
        kept.append((m, m[:n].tobytes()))
        if fill:
            fill_the_pool()
        return n
    setattr(f, name, method)
    return f

def load(f):
    book = sv.VellumWorkbook()
    book.import_excel_file("u", f, sv.WeftLoadFormat.CSV)  # one uid: the JSON texts differ only by content
    return book

buf = ctypes.create_string_buffer(DATA)
for fill in (False, True):
    reader = keeping(io.BufferedReader(io.BytesIO(DATA)), "readinto", fill)
    assert t.raw_row(reader, t.ROW_READ, N, 0, buf) == (N, None)
    writer = keeping(io.BufferedWriter(io.BytesIO()), "write", fill)
    assert t.raw_row(writer, t.ROW_WRITE, N, 0, buf) == (N, None)
expected = load(io.BytesIO(CSV)).export_to_json()
assert load(keeping(io.BufferedReader(io.BytesIO(CSV)), "readinto")).export_to_json() == expected
assert load(io.BufferedReader(io.BytesIO(CSV))).export_to_json() == expected
assert len(kept) > 4, len(kept)
for i, (m, moved) in enumerate(kept):
    assert m[:len(moved)].tobytes() == moved, (i, len(moved))
print("OK")
"""

# A raw file over bytes, not seekable, with the usual readinto of a user's raw file:
# n = len(b); b[:n] = data.
_SOURCE = r"""
import io
import orlask.sheetvellum as sv

class Source(io.RawIOBase):
    def __init__(self, data):
        self.data = data
    def readable(self): return True
    def readinto(self, b):
        n = min(len(b), len(self.data))
        b[:n] = self.data[:n]
        self.data = self.data[n:]
        return n
"""

_SLICE_CHILD = _SOURCE + r"""
wb = sv.VellumWorkbook()
wb.import_excel_file("u", io.BufferedReader(Source(b"a,b\n1,2\n")), sv.WeftLoadFormat.CSV)
ref = sv.VellumWorkbook()
ref.import_excel_file("u", io.BytesIO(b"a,b\n1,2\n"), sv.WeftLoadFormat.CSV)
assert wb.export_to_json() == ref.export_to_json()
wb2 = sv.VellumWorkbook()
wb2.import_excel_file("u", Source(b"a,b\n1,2\n"), sv.WeftLoadFormat.CSV)
assert wb2.export_to_json() == ref.export_to_json()
print("OK")
"""

# A buffered file over a pipe, whose raw readinto another thread replaces while the import
# is reading (the buffered code looks it up anew for every raw read, and blocks in between
# with the GIL released). The replacement keeps every buffer it is handed; the buffers it
# kept never show a later import's data, and writing through them changes nothing.
_PIPE_REPLACED_CHILD = _SOURCE + r"""
import fcntl, json, os, threading
W = sv.WeftLoadFormat
F_SETPIPE_SZ, F_GETPIPE_SZ = 1031, 1032

def sheets(book):
    return json.loads(book.export_to_json())["sheets"]

def load(f):
    book = sv.VellumWorkbook()
    book.import_excel_file(f, W.CSV)
    return book

def send(fd, data):
    while data:
        data = data[os.write(fd, data):]

r, w = os.pipe()
try:
    fcntl.fcntl(w, F_SETPIPE_SZ, 4096)
except (OSError, ValueError):
    pass
capacity = fcntl.fcntl(w, F_GETPIPE_SZ)
CSV = b"a,b\n"
i = 0
while len(CSV) < capacity + 4096:
    CSV += b"%d,%d\n" % (i, i * i)
    i += 1
LATER = b"MARK,LATER\n" * 2000
expected, later_expected = sheets(load(io.BytesIO(CSV))), sheets(load(io.BytesIO(LATER)))

f = open(r, "rb")
own, kept, results = f.raw.readinto, [], []

def keeper(b):
    m = memoryview(b)
    kept.append(m)
    return own(m)

def work():
    try:
        results.append(sheets(load(f)))
        # Not seekable, as the pipe is: read through a pooled buffer of the .NET side.
        results.append(sheets(load(Source(LATER))))
    except BaseException as e:
        results.append(e)

thread = threading.Thread(target=work)
thread.start()
# More than the pipe holds: this returns once the import has read some of it, so its read
# row has started and chosen how to hand memory to the file; it then waits for more.
send(w, CSV[:capacity + 64])
f.raw.readinto = keeper
send(w, CSV[capacity + 64:])
os.close(w)
thread.join()
assert results == [expected, later_expected], results
assert kept, "the replaced readinto was not called"
for m in kept:
    assert b"MARK" not in m.tobytes(), "a kept buffer shows a later import"
for m in kept:
    m[:] = b"Z" * len(m)
import gc
gc.collect()
assert sheets(load(Source(LATER))) == later_expected
assert sheets(load(io.BytesIO(CSV))) == expected
f.close()
print("OK")
"""

CLOSED_TEXT = "An error occurred while checking if the stream is closed"
LENGTH_TEXT = "While calculating the length of the stream, an error occurred."


class RawFile(io.RawIOBase):
    """A raw file over a bytearray whose methods can be made to misbehave."""

    def __init__(self, data=b"", max_write=None, readinto_result=None):
        self.data = bytearray(data)
        self.pos = 0
        self.max_write = max_write
        self.readinto_result = readinto_result  # callable(n) -> result to return instead
        self.write_calls = []

    def readable(self):
        return True

    def writable(self):
        return True

    def seekable(self):
        return True

    def readinto(self, b):
        with memoryview(b) as m:
            chunk = self.data[self.pos:self.pos + len(m)]
            m[:len(chunk)] = chunk
        self.pos += len(chunk)
        if self.readinto_result is not None:
            return self.readinto_result(len(chunk))
        return len(chunk)

    def write(self, b):
        with memoryview(b) as m:
            data = m.tobytes()
        if self.max_write is not None:
            data = data[:self.max_write]
        self.write_calls.append(data)
        self.data[self.pos:self.pos + len(data)] = data
        self.pos += len(data)
        return len(data)

    def seek(self, offset, whence=0):
        self.pos = [offset, self.pos + offset, len(self.data) + offset][whence]
        return self.pos

    def tell(self):
        return self.pos


class Odd(object):
    """A file-like object whose answers are set per test."""

    def __init__(self, closed=False, **methods):
        self.closed = closed
        for name, fn in methods.items():
            setattr(self, name, fn)


def fail(exc):
    def method(*args):
        raise exc
    return method


class RowCodesTests(unittest.TestCase):
    """Each row's result code and the exception it leaves pending."""

    def test_rows_are_registered_for_the_managed_side(self):
        for row, name in enumerate(t.ROW_NAMES, 1):
            self.assertEqual(row_function(t.registered_row(row)), "fn_clbk_rawio_" + name)

    def test_bytesio_read_readbyte_length(self):
        f = io.BytesIO(b"abc")
        buf = ctypes.create_string_buffer(10)
        self.assertEqual(t.raw_row(f, t.ROW_READ, 10, 0, buf), (3, None))
        self.assertEqual(buf.raw[:3], b"abc")
        self.assertEqual(t.raw_row(f, t.ROW_READBYTE), (-1, None))
        f.seek(1)
        self.assertEqual(t.raw_row(f, t.ROW_LENGTH), (3, None))
        self.assertEqual(f.tell(), 1)
        self.assertEqual(t.raw_row(f, t.ROW_READBYTE), (ord("b"), None))
        self.assertEqual(t.raw_row(f, t.ROW_TELL), (2, None))
        self.assertEqual(t.raw_row(f, t.ROW_SEEK, -1, 2), (2, None))
        self.assertEqual(t.raw_row(f, t.ROW_FLUSH), (0, None))
        for row in (t.ROW_READABLE, t.ROW_WRITABLE, t.ROW_SEEKABLE):
            self.assertEqual(t.raw_row(f, row), (1, None))

    def test_write_and_write_byte(self):
        f = io.BytesIO()
        buf = ctypes.create_string_buffer(b"hello")
        self.assertEqual(t.raw_row(f, t.ROW_WRITE, 5, 0, buf), (5, None))
        self.assertEqual(t.raw_row(f, t.ROW_WRITE_BYTE, 0x141), (1, None))
        self.assertEqual(f.getvalue(), b"helloA")
        # A raw file may take fewer bytes than offered: the row reports what it took.
        raw = RawFile(max_write=3)
        self.assertEqual(t.raw_row(raw, t.ROW_WRITE, 5, 0, buf), (3, None))
        self.assertEqual(bytes(raw.data), b"hel")

    def test_readinto_none_is_an_error_not_the_end(self):
        f = RawFile(b"abc", readinto_result=lambda n: None)
        buf = ctypes.create_string_buffer(4)
        for row, code in ((t.ROW_READ, -1), (t.ROW_READBYTE, -2)):
            got, error = t.raw_row(f, row, 4, 0, buf)
            self.assertEqual(got, code)
            self.assertIsInstance(error, OSError)
            self.assertEqual(str(error), "no bytes are available for reading")

    def test_counts_out_of_range_are_refused(self):
        buf = ctypes.create_string_buffer(4)
        cases = [
            (lambda n: n + 1, OSError, "readinto() returned invalid length 5 (should have been between 0 and 4)"),
            (lambda n: -1, OSError, "readinto() returned invalid length -1 (should have been between 0 and 4)"),
            (lambda n: True, TypeError, None),
            (lambda n: "3", TypeError, None),
            (lambda n: 2 ** 40, OverflowError, None),
        ]
        for result, exc, text in cases:
            f = RawFile(b"abcdefgh", readinto_result=result)
            code, error = t.raw_row(f, t.ROW_READ, 4, 0, buf)
            self.assertEqual(code, -1)
            self.assertIsInstance(error, exc)
            if text is not None:
                self.assertEqual(str(error), text)
        f = RawFile(b"abcdefgh", readinto_result=lambda n: 2)
        code, error = t.raw_row(f, t.ROW_READBYTE)
        self.assertEqual(code, -2)
        self.assertIsInstance(error, OSError)
        f = Odd(write=lambda b: 9)
        code, error = t.raw_row(f, t.ROW_WRITE, 4, 0, buf)
        self.assertEqual((code, str(error)), (-1, "write() returned invalid length 9 (should have been between 0 and 4)"))
        f = Odd(write=lambda b: None)
        self.assertEqual(t.raw_row(f, t.ROW_WRITE, 4, 0, buf), (0, None))

    def test_a_write_claiming_more_than_it_was_handed_is_refused(self):
        # A file handed part of a large request (a copy, or a buffered subclass's block) that
        # answers the whole request would have the rest taken as written and lost.
        class Claiming(io.BufferedWriter):
            def write(self, b):
                return 100000

        big = ctypes.create_string_buffer(100000)
        for f in (Odd(write=lambda b: 100000), Claiming(io.BytesIO())):
            code, error = t.raw_row(f, t.ROW_WRITE, 100000, 0, big)
            self.assertEqual(code, -1, type(f).__name__)
            self.assertIsInstance(error, OSError)
            self.assertIn("write() returned invalid length 100000 (should have been between 0 and ", str(error))

    def test_method_errors_are_left_pending(self):
        f = Odd(seek=fail(ValueError("no seek")), tell=fail(ValueError("no tell")),
                flush=fail(ValueError("no flush")), truncate=fail(ValueError("no truncate")),
                readinto=fail(ValueError("no read")))
        for row, code in ((t.ROW_SEEK, -1), (t.ROW_TELL, -1), (t.ROW_FLUSH, -1),
                          (t.ROW_TRUNCATE, -1), (t.ROW_READBYTE, -2)):
            got, error = t.raw_row(f, row)
            self.assertEqual(got, code, t.ROW_NAMES[row - 1])
            self.assertIsInstance(error, ValueError)

    def test_closed_file(self):
        f = io.BytesIO(b"abc")
        f.close()
        for row in (t.ROW_READABLE, t.ROW_WRITABLE, t.ROW_SEEKABLE):
            self.assertEqual(t.raw_row(f, row), (0, None))
        self.assertEqual(t.raw_row(f, t.ROW_LENGTH), (-3, None))
        code, error = t.raw_row(f, t.ROW_SEEK, 0, 0)
        self.assertEqual(code, -1)
        self.assertIsInstance(error, ValueError)

    def test_closed_attribute_must_be_a_bool(self):
        cases = [(Odd(closed=0), TypeError, "can't build bool from 'int'"),
                 (object(), AttributeError, None)]
        for f, cause, cause_text in cases:
            for row in (t.ROW_READABLE, t.ROW_WRITABLE, t.ROW_SEEKABLE, t.ROW_LENGTH):
                code, error = t.raw_row(f, row)
                self.assertEqual(code, -1)
                self.assertIsInstance(error, TypeError)
                self.assertEqual(str(error), CLOSED_TEXT)
                self.assertIsInstance(error.__cause__, cause)
                self.assertIs(error.__context__, error.__cause__)
                if cause_text:
                    self.assertEqual(str(error.__cause__), cause_text)

    def test_query_answers_must_be_bools(self):
        f = Odd(readable=lambda: 1, writable=lambda: None, seekable=lambda: "yes")
        for row, name in ((t.ROW_READABLE, "int"), (t.ROW_WRITABLE, "NoneType"), (t.ROW_SEEKABLE, "str")):
            code, error = t.raw_row(f, row)
            self.assertEqual((code, type(error), str(error)), (-1, TypeError, "can't build bool from '%s'" % name))

    def test_length(self):
        self.assertEqual(t.raw_row(Odd(seekable=lambda: False), t.ROW_LENGTH), (-2, None))
        failing = [Odd(seekable=lambda: 1),
                   Odd(seekable=fail(OSError("seekable failed"))),
                   Odd(seekable=lambda: True, seek=fail(OSError("seek failed"))),
                   Odd(seekable=lambda: True, seek=lambda *a: "x")]
        for f in failing:
            code, error = t.raw_row(f, t.ROW_LENGTH)
            self.assertEqual((code, type(error), str(error)), (-1, TypeError, LENGTH_TEXT))
            self.assertIsNotNone(error.__cause__)
        # A failure between the two seeks leaves the position where the first one put it.
        calls = []

        def seek(offset, whence=0):
            calls.append((offset, whence))
            if whence == 2:
                raise OSError("no end")
            return 7

        code, error = t.raw_row(Odd(seekable=lambda: True, seek=seek), t.ROW_LENGTH)
        self.assertEqual(code, -1)
        self.assertEqual(calls, [(0, 1), (0, 2)])

    def test_truncate_moves_a_position_beyond_the_new_end(self):
        for position, expected in ((5, 2), (1, 1)):
            f = io.BytesIO(b"abcdefgh")
            f.seek(position)
            self.assertEqual(t.raw_row(f, t.ROW_TRUNCATE, 2), (0, None))
            self.assertEqual((f.getvalue(), f.tell()), (b"ab", expected))
        # Errors of the follow-up tell are cleared: the truncation itself succeeded.
        f = Odd(truncate=lambda size: size, tell=fail(OSError("no tell")))
        self.assertEqual(t.raw_row(f, t.ROW_TRUNCATE, 2), (0, None))

    def test_close_keeps_a_pending_error_and_reports_its_own(self):
        f = Odd(close=fail(OSError("close failed")))
        reports = []
        hook = getattr(sys, "unraisablehook", None)
        stderr = sys.stderr
        if hook is not None:
            sys.unraisablehook = reports.append
        else:  # before 3.8 the report goes to sys.stderr
            sys.stderr = io.StringIO()
        try:
            code, error = t.raw_row(f, t.ROW_CLOSE, 0, 1)
        finally:
            if hook is not None:
                sys.unraisablehook = hook
            else:
                reports.append(sys.stderr.getvalue())
                sys.stderr = stderr
        self.assertIsInstance(error, RuntimeError)
        self.assertIn("error pending before close", str(error))
        self.assertEqual(len(reports), 1)
        if hook is not None:
            self.assertIs(reports[0].object, f)
            self.assertIsInstance(reports[0].exc_value, OSError)
        else:
            self.assertIn("close failed", reports[0])
        g = io.BytesIO()
        self.assertEqual(t.raw_row(g, t.ROW_CLOSE), (0, None))
        self.assertTrue(g.closed)


class BufferViewTests(unittest.TestCase):
    """The view lent to write/readinto is valid only during the row."""

    def test_kept_buffer_written_through_later(self):
        # The file keeps what readinto/write were given and writes through it after the
        # calls and after an unrelated import: nothing else changes and nothing crashes.
        status, out, err = run_python(_KEEPER_CHILD % HERE, timeout=120)
        self.assertEqual((status, out.strip().splitlines()[-1:]), (0, ["OK"]), err)

    def test_methods_replaced_on_the_interpreters_own_files(self):
        status, out, err = run_python(_REPLACED_CHILD, timeout=120)
        self.assertEqual((status, out.strip().splitlines()[-1:]), (0, ["OK"]), err)

    def test_io_classes_replaced_before_the_first_stream_argument(self):
        status, out, err = run_python(_IO_CLASSES_REPLACED_CHILD % HERE, timeout=120)
        self.assertEqual((status, out.strip().splitlines()[-1:]), (0, ["OK"]), err)

    @unittest.skipUnless(sys.platform.startswith("linux"), "pipe capacity through fcntl")
    def test_raw_readinto_replaced_by_another_thread_during_a_buffered_read(self):
        status, out, err = run_python(_PIPE_REPLACED_CHILD, timeout=120)
        self.assertEqual((status, out.strip().splitlines()[-1:]), (0, ["OK"]), err)

    def test_buffered_subclasses_get_memory_of_their_own(self):
        status, out, err = run_python(_BUFFERED_SUBCLASS_CHILD, timeout=120)
        self.assertEqual((status, out.strip().splitlines()[-1:]), (0, ["OK"]), err)

    def test_views_a_buffered_subclass_kept_give_their_memory_back_once_dropped(self):
        status, out, err = run_python(_KEEPING_ONE_BYTE_CHILD, timeout=120)
        self.assertEqual((status, out.strip().splitlines()[-1:]), (0, ["OK"]), err)

    def test_buffered_files_with_a_method_set_on_the_instance_get_memory_of_their_own(self):
        status, out, err = run_python(_INSTANCE_METHOD_CHILD % HERE, timeout=120)
        self.assertEqual((status, out.strip().splitlines()[-1:]), (0, ["OK"]), err)

    def test_own_file_types_move_a_whole_request_at_once(self):
        # The interpreter's own FileIO and BytesIO are lent the memory itself, so one row
        # moves all it is asked; any other file object gets at most 64 KiB per call.
        size, most = 1 << 20, 64 * 1024
        data = bytes(range(256)) * (size // 256)
        fd, path = tempfile.mkstemp()
        os.write(fd, data)
        os.close(fd)
        self.addCleanup(os.unlink, path)
        handed = []

        def recording(base):
            class Recording(base):
                def readinto(self, b):
                    handed.append(len(memoryview(b)))
                    return base.readinto(self, b)

                def write(self, b):
                    handed.append(len(memoryview(b)))
                    return base.write(self, b)
            return Recording

        buf = ctypes.create_string_buffer(size)
        reads = [(lambda: io.FileIO(path, "rb"), size),
                 (lambda: io.BytesIO(data), size),
                 (lambda: recording(io.BytesIO)(data), most),
                 (lambda: recording(io.FileIO)(path, "rb"), most),
                 (lambda: io.BufferedReader(io.FileIO(path, "rb")), most),
                 (lambda: recording(io.BufferedReader)(io.FileIO(path, "rb")), most)]
        writes = [(lambda: io.FileIO(path, "wb"), size),
                  (io.BytesIO, size),
                  (recording(io.BytesIO), most),
                  (lambda: io.BufferedWriter(io.BytesIO()), most),
                  (lambda: recording(io.BufferedWriter)(io.BytesIO()), most)]
        answers = []
        for make, _ in reads:
            ctypes.memset(buf, 0, size)
            with make() as f:
                answers.append(t.raw_row(f, t.ROW_READ, size, 0, buf))
            got = max(answers[-1][0], 0)
            self.assertEqual(buf.raw[:got], data[:got])
        ctypes.memmove(buf, data, size)
        for make, _ in writes:
            with make() as f:
                answers.append(t.raw_row(f, t.ROW_WRITE, size, 0, buf))
        self.assertEqual(answers, [(answer, None) for _, answer in reads + writes])
        self.assertTrue(handed)
        self.assertLessEqual(max(handed), most)

    def test_readinto_with_len_and_slice_assignment(self):
        status, out, err = run_python(_SLICE_CHILD, timeout=120)
        self.assertEqual((status, out.strip().splitlines()[-1:]), (0, ["OK"]), err)

    def test_write_view_is_read_only(self):
        seen = []

        def write(b):
            with memoryview(b) as m:
                seen.append(m.readonly)
                return len(m)

        buf = ctypes.create_string_buffer(2)
        self.assertEqual(t.raw_row(Odd(write=write), t.ROW_WRITE, 2, 0, buf), (2, None))
        self.assertEqual(seen, [True])

    def test_type(self):
        View = t.interop._ShlBufferView
        self.assertEqual(View.__module__ + "." + View.__name__,
                         "orlask.sheetvellum._bindery._interop._ShlBufferView")
        self.assertNotIn("_orlask_clr_host", View.__dict__)
        with self.assertRaises(TypeError):
            View()
        with self.assertRaises(TypeError):
            type("Sub", (View,), {})


class ManagedAdapterTests(unittest.TestCase):
    """Real .NET stream code over Python file objects (record kind 2)."""

    def test_copy_a_bytesio(self):
        data = bytes(range(256)) * 900  # several CopyTo buffers
        f = io.BytesIO(data)
        self.assertEqual(t.script(f, "readall"), data.hex())
        f.seek(3)
        self.assertEqual(t.script(f, "position;length;read 4;readbyte;seek -1 2;readbyte;readbyte"),
                         "3;%d;4:03040506;7;%d;255;-1" % (len(data), len(data) - 1))

    def test_write_loops_over_partial_writes(self):
        raw = RawFile(max_write=3)
        self.assertEqual(t.script(raw, "write %s;writebyte 321;flush" % b"hello world".hex()), "ok;ok;ok")
        self.assertEqual(bytes(raw.data), b"hello worldA")
        self.assertEqual(raw.write_calls, [b"hel", b"lo ", b"wor", b"ld", b"A"])

    def test_basalt_bytes_as_stream(self):
        from orlask.basalt import BytesAsStream
        f = BytesAsStream()
        self.assertEqual(t.script(f, "write 6869;seek 0 0;readall;length;canread;canwrite;canseek"),
                         "ok;0;6869;2;True;True;True")
        self.assertEqual(f.getvalue(), b"hi")

    def test_set_length_does_not_grow_a_python_file(self):
        f = io.BytesIO(b"abcdef")
        f.seek(5)
        self.assertEqual(t.script(f, "setlength 2;position;length;setlength 10;length"), "ok;2;2;ok;2")

    def test_closed_file(self):
        f = io.BytesIO(b"abc")
        f.close()
        self.assertEqual(t.script(f, "canread;canwrite;canseek;length"),
                         "False;False;False;!ObjectDisposedException")
        with self.assertRaises(ValueError):
            t.script(f, "read 1")

    def test_close_closes_the_file_once(self):
        calls = []
        f = io.BytesIO(b"abc")
        real_close = f.close
        f.close = lambda: (calls.append(1), real_close())[1]
        self.assertEqual(t.script(f, "close;close"), "ok;ok")
        self.assertEqual(calls, [1])

    def test_objects_answering_a_little_at_a_time_cost_linear_work(self):
        # .NET asks a stream that knows its length for all the rest at once, and again
        # after each short answer; what the file object is handed must not grow with the
        # rest, or reading and writing become quadratic in the size.
        class Short(RawFile):
            MOST = 64 * 1024

            def __init__(self, data=b""):
                RawFile.__init__(self, data)
                self.handed = 0

            def readinto(self, b):
                with memoryview(b) as m:
                    self.handed += len(m)
                    return RawFile.readinto(self, m[:self.MOST])

            def write(self, b):
                with memoryview(b) as m:
                    self.handed += len(m)
                    return RawFile.write(self, m[:self.MOST])

        handed = {}
        for mib in (2, 8):
            size = mib << 20
            csv = bytearray(b"a,b\n")
            i = 0
            while len(csv) < size:
                csv += b"%d,text %d\n" % (i, i)
                i += 1
            source = Short(bytes(csv))
            book = VellumWorkbook()
            book.import_excel_file("u", source, WeftLoadFormat.CSV)  # one uid: compare content
            direct = VellumWorkbook()
            direct.import_excel_file("u", io.BytesIO(bytes(csv)), WeftLoadFormat.CSV)
            self.assertEqual(book.export_to_json(None), direct.export_to_json(None))
            sink = Short()
            book.json_to_stream(sink, None)
            self.assertEqual(bytes(sink.data), book.export_to_json(None).encode("utf-8"))
            handed[mib] = (source.handed / float(len(csv)), sink.handed / float(len(sink.data)))
        # Bytes handed per byte moved: constant when linear, four times as many at four
        # times the size when quadratic.
        for small, large in zip(handed[2], handed[8]):
            self.assertLess(large, small * 1.5, handed)

    def test_failures_reach_dotnet_and_python(self):
        cases = [
            (Odd(closed=0), "canread", TypeError, CLOSED_TEXT),
            (RawFile(b"abc", readinto_result=lambda n: None), "read 2", OSError, "no bytes are available for reading"),
            (RawFile(b"abc", readinto_result=lambda n: n + 1), "read 2", OSError, None),
            (Odd(seekable=lambda: False), "length", None, "!NotSupportedException"),
            (Odd(write=lambda b: 0), "write 61", None, "!IOException"),
        ]
        for f, text, exc, message in cases:
            if exc is None:
                self.assertEqual(t.script(t.file_arg(f), text), message)
                continue
            with self.assertRaises(exc) as caught:
                t.script(t.file_arg(f), text)
            if message is not None:
                self.assertEqual(str(caught.exception), message)


if __name__ == "__main__":
    unittest.main()
