// Raw I/O callbacks: the rows through which managed code reads, writes, seeks and queries
// a Python file object handed in as a stream, and `_ShlBufferView`, the minimal object
// that lends managed memory to the file's write/readinto through the buffer protocol.
// Memory is lent that way only to the interpreter's own C file types (FileIO and BytesIO of
// `_io`, whatever io's attributes name), which never keep it; any other file object gets
// memory the interpreter owns, copied in before write and out after readinto.
//
// Every row answers with a plain number (the value asked for or a negative code) and
// leaves the Python exception pending on failure; none lets a C++ exception escape.
#pragma once

#include <Python.h>

#include <cstdint>

// Instance layout of `_ShlBufferView`. The memory is borrowed from the managed side and
// is valid only while the row that made the view runs: when the row returns, the view is
// emptied, and a view still exported at that moment fails the row with BufferError.
struct PyShlBufferView {
    PyObject_HEAD void* buf;
    Py_ssize_t len;
    int32_t readonly;  // 1: handed to write; 0: handed to readinto
    int32_t exports;   // buffer exports not yet released
};

// "orlask.sheetvellum._bindery._interop._ShlBufferView"; readied and added to the
// sub-module by its registration.
extern PyTypeObject wrpPye_tyds_ShlBufferView;

extern "C" {

// New view over (buf, len), or null with the error set.
PyObject* fn_create_shlbuffer_view(void* buf, Py_ssize_t len, int32_t readonly);
int wrpPye_blpt_shl_buffer_getbuffer(PyObject* view, Py_buffer* buffer, int flags);
void wrpPye_blpt_shl_buffer_releasebuffer(PyObject* view, Py_buffer* buffer);

// The thirteen rows of m_py_rawio_callbacks, in table order; `file` is borrowed.
int32_t fn_clbk_rawio_write(PyObject* file, const void* data, int32_t count) noexcept;
int32_t fn_clbk_rawio_write_byte(PyObject* file, int32_t value) noexcept;
int32_t fn_clbk_rawio_read(PyObject* file, void* buffer, int32_t count) noexcept;
int32_t fn_clbk_rawio_readbyte(PyObject* file) noexcept;
int64_t fn_clbk_rawio_seek(PyObject* file, int64_t offset, int32_t whence) noexcept;
int32_t fn_clbk_rawio_truncate(PyObject* file, int64_t size) noexcept;
int32_t fn_clbk_rawio_flush(PyObject* file) noexcept;
void fn_clbk_rawio_close(PyObject* file) noexcept;
int32_t fn_clbk_rawio_readable(PyObject* file) noexcept;
int32_t fn_clbk_rawio_writable(PyObject* file) noexcept;
int32_t fn_clbk_rawio_seekable(PyObject* file) noexcept;
int64_t fn_clbk_rawio_tell(PyObject* file) noexcept;
int64_t fn_clbk_rawio_length(PyObject* file) noexcept;

// The bytes of the raw I/O rows' scratch blocks: those free for a later call (*idle) and those
// lent to a call or held by views over them (*lent). Reads the counts only; for tests.
void fn_rawio_scratch_bytes(int64_t* idle, int64_t* lent) noexcept;

}  // extern "C"

// The interpreter's own io classes: its C implementation in the `_io` module.
enum class PyShIoClass {
    none,
    file_io,
    bytes_io,
    buffered_reader,
    buffered_writer,
    buffered_random,
    buffered_rw_pair,
};

// Which of the interpreter's own io classes `type` is exactly (a subclass is none), told
// by what Python code cannot make or change, whatever the io and _io modules' attributes
// say. Runs no Python code and sets no error.
PyShIoClass fn_io_own_class(PyTypeObject* type);

// 1 closed, 0 open; -1 with the chained TypeError "An error occurred while checking if
// the stream is closed" when `closed` is missing or not exactly a bool.
int is_closed(PyObject* file);

// A byte count that a read or write answered, checked against the request: true within
// 0..requested, else false with OSError "<what> returned invalid length <n> (should have
// been between 0 and <requested>)".
bool fn_io_count_in_range(int32_t n, int32_t requested, const char* what);
