"""Stand-in for the sibling package orlask.basalt: BytesAsStream, an in-memory byte
stream that deliberately does not derive from the io base classes.
Switches: SVSTUB_BASALT_* (see README.md of the stand-ins).
"""
from . import _switches

_OMIT_TOKENS = ("PACKAGE", "BYTESASSTREAM")
_switches.check_importable("BASALT", __name__, _OMIT_TOKENS)
_omit = _switches.omitted("BASALT", _OMIT_TOKENS)


class BytesAsStream(object):
    """A seekable, readable and writable byte stream over a bytearray.

    Offers what a managed stream over a Python file object calls: readinto, write, read,
    seek, tell, truncate, flush, close, readable, writable, seekable and the bool property
    closed. Buffers handed to readinto and write are used only during the call; no view of
    them is kept. getvalue() keeps working after close() so tests can read what was written.
    """

    def __init__(self, data=b""):
        self._buf = bytearray(data)
        self._pos = 0
        self._closed = False

    def _check_open(self):
        if self._closed:
            raise ValueError("I/O operation on closed file.")

    @property
    def closed(self):
        return self._closed

    def readable(self):
        self._check_open()
        return True

    def writable(self):
        self._check_open()
        return True

    def seekable(self):
        self._check_open()
        return True

    def readinto(self, b):
        self._check_open()
        with memoryview(b) as view, view.cast("B") as dst:
            n = max(0, min(len(dst), len(self._buf) - self._pos))
            dst[:n] = self._buf[self._pos:self._pos + n]
        self._pos += n
        return n

    def read(self, size=-1):
        self._check_open()
        end = len(self._buf) if size is None or size < 0 else min(len(self._buf),
                                                                   self._pos + size)
        data = bytes(self._buf[self._pos:end]) if end > self._pos else b""
        self._pos += len(data)
        return data

    def write(self, b):
        self._check_open()
        with memoryview(b) as view:
            data = view.tobytes()
        if self._pos > len(self._buf):
            self._buf.extend(b"\0" * (self._pos - len(self._buf)))
        self._buf[self._pos:self._pos + len(data)] = data
        self._pos += len(data)
        return len(data)

    def seek(self, offset, whence=0):
        self._check_open()
        offset = offset.__index__()
        if whence == 0:
            if offset < 0:
                raise ValueError("negative seek value %d" % offset)
            pos = offset
        elif whence == 1:
            pos = max(0, self._pos + offset)
        elif whence == 2:
            pos = max(0, len(self._buf) + offset)
        else:
            raise ValueError("invalid whence (%r, should be 0, 1 or 2)" % (whence,))
        self._pos = pos
        return pos

    def tell(self):
        self._check_open()
        return self._pos

    def truncate(self, size=None):
        self._check_open()
        size = self._pos if size is None else size.__index__()
        if size < 0:
            raise ValueError("negative size value %d" % size)
        del self._buf[size:]
        return size

    def flush(self):
        self._check_open()

    def close(self):
        self._closed = True

    def getvalue(self):
        return bytes(self._buf)

    def __enter__(self):
        self._check_open()
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        return "<BytesAsStream %d bytes at %d%s>" % (len(self._buf), self._pos,
                                                     " closed" if self._closed else "")


if "BYTESASSTREAM" in _omit:
    del BytesAsStream
del _omit
