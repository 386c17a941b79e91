// `_StreamWrapper`: a byte-stream file object over a managed System.IO.Stream, the
// stream argument converter and the conversion of stream results.
#include "runtime/py_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "runtime/py_base.h"
#include "runtime/py_enumerables.h"
#include "runtime/py_handle_arg.h"
#include "runtime/py_module_name.h"
#include "runtime/py_own.h"
#include "runtime/py_rawio.h"
#include "runtime/py_types_map.h"

// ---------------------------------------------------------------------------------------
// Entry-point table
// ---------------------------------------------------------------------------------------

SV_DEFINE_ENTRY_TABLE(PyHost_ph_Stream, EntryPointTable, "Orlask.Bindery.Interop.SiApiStream",
                      SV_ENTRIES_PyHost_ph_Stream)

// Gate, creation slot and the class-wrapper built-ins; the type relies on no other table.
SV_DEFINE_BUILTIN_WRAPPER(stream, wrpPye_tyds_StreamWrapper, PyShBuiltinClassVariant, PyHost_ph_Stream)
SV_DEFINE_STATE_REPORT(wrpPye_bltp_stream_is_not_valid, stream)

namespace {

constexpr Py_ssize_t kMaxChunk = 2147483647;  // one managed read or write moves at most this
constexpr Py_ssize_t kMaxBytes = PY_SSIZE_T_MAX;
constexpr Py_ssize_t kReadAllStart = 1024;

const PyHost_ph_Stream* table() { return PyHost_ph_Stream::get_instance(); }

PyShStreamObject* as_stream(PyObject* self) { return reinterpret_cast<PyShStreamObject*>(self); }

// ValueError "I/O operation on closed stream" when the wrapper is closed.
bool closed_check(PyObject* self) {
    if (as_stream(self)->closed == 0) {
        return false;
    }
    PyErr_SetString(PyExc_ValueError, "I/O operation on closed stream");
    return true;
}

// The handle for a managed call; null with ValueError for a wrapper without one.
void* handle_of(PyObject* self) { return PyShClrObject_Handle(self); }

// Line reading puts bytes back with Seek, so it needs a seekable stream.
bool seekable_check(void* handle) {
    bool seekable = table()->CanSeek(handle) != 0;
    if (PyErr_Occurred()) {
        PyShlErr_ChainFormat(PyExc_TypeError,
                             "the operation supported only for seekable inner streams. an exception was "
                             "thrown during 'CanSeek' check");
        return false;
    }
    if (!seekable) {
        PyErr_SetString(PyExc_TypeError,
                        "the operation supported only for seekable inner streams. the inner stream is not "
                        "seekable");
        return false;
    }
    return true;
}

// The handle of an open wrapper, or null with the error set (closed, or no handle).
void* open_handle(PyObject* self) { return closed_check(self) ? nullptr : handle_of(self); }

// As open_handle, for the operations that read lines.
void* seekable_handle(PyObject* self) {
    void* handle = open_handle(self);
    return handle != nullptr && seekable_check(handle) ? handle : nullptr;
}

// A 64-bit answer of the managed side, or null when the call left an error pending.
PyObject* int64_result(int64_t value) { return PyErr_Occurred() ? nullptr : PyLong_FromLongLong(value); }

// [size]: -1 when absent or None.
bool parse_optional_size(PyObject* args, const char* name, Py_ssize_t* size) {
    *size = -1;
    Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (fn_check_args_count_out_of_range(given, name, 0, 1)) {
        return false;
    }
    return given == 0 || fn_conv_py_optional_to_ssize_t(args, size) != 0;
}

// One managed Read; the count is checked against the request before it is used.
// The count, or -1 with the error set.
Py_ssize_t read_chunk(void* handle, char* buffer, Py_ssize_t request) {
    int32_t ask = static_cast<int32_t>(std::min(request, kMaxChunk));
    int32_t n = table()->Read(handle, buffer, ask);
    if (PyErr_Occurred()) {
        return -1;
    }
    return fn_io_count_in_range(n, ask, "Read") ? n : -1;
}

// The capacity after a full buffer of `filled` bytes: +4096 up to 8 KiB, x3 up to 64 KiB,
// then + max(filled / 8, 64 KiB); saturated.
Py_ssize_t grown_capacity(Py_ssize_t filled) {
    Py_ssize_t step;
    if (filled <= 8192) {
        step = 4096;
    } else if (filled <= 65536) {
        step = 2 * filled;
    } else {
        step = std::max<Py_ssize_t>(filled / 8, 65536);
    }
    return filled > kMaxBytes - step ? kMaxBytes : filled + step;
}

// Resizes the bytes object held by `bytes` to `size`; false with the error set and
// nothing held (the resize frees the object when it fails).
bool resize_bytes(PyShRef& bytes, Py_ssize_t size) {
    PyObject* obj = bytes.release();
    int resized = _PyBytes_Resize(&obj, size);
    bytes.reset(obj);
    return resized == 0;
}

bool grow(PyShRef& bytes, Py_ssize_t filled, Py_ssize_t limit, Py_ssize_t* capacity) {
    if (filled == kMaxBytes) {
        PyErr_SetString(PyExc_OverflowError, "unbounded read returned more bytes than a Python bytes buffer can hold");
        return false;
    }
    Py_ssize_t next = std::min(grown_capacity(filled), limit);
    if (!resize_bytes(bytes, next)) {
        return false;
    }
    *capacity = next;
    return true;
}

// Reads to the end of the stream, at most `size` bytes when size is not negative; with
// `one_line`, only up to and including the first b"\n", putting bytes read past it back
// with a relative Seek. A bounded read starts small and grows like an unbounded one up to
// `size`, so a large size on a short stream does not allocate the whole size up front.
PyObject* read_bytes(void* handle, Py_ssize_t size, bool one_line) {
    Py_ssize_t limit = size < 0 ? kMaxBytes : size;
    Py_ssize_t capacity = std::min(limit, kReadAllStart);
    PyShRef bytes = PyShRef::steal(PyBytes_FromStringAndSize(nullptr, capacity));
    if (!bytes) {
        return nullptr;
    }
    Py_ssize_t filled = 0;
    Py_ssize_t end = 0;  // length of the result; below `filled` only past a line end
    for (;;) {
        char* start = PyBytes_AS_STRING(bytes.get()) + filled;
        Py_ssize_t n = read_chunk(handle, start, capacity - filled);
        if (n < 0) {
            return nullptr;
        }
        if (n == 0) {
            break;
        }
        const void* newline = one_line ? std::memchr(start, '\n', static_cast<size_t>(n)) : nullptr;
        if (newline != nullptr) {
            end = filled + (static_cast<const char*>(newline) - start) + 1;
            filled += n;
            break;
        }
        filled += n;
        end = filled;
        if (filled == size) {
            break;
        }
        if (filled < capacity) {
            continue;
        }
        if (!grow(bytes, filled, limit, &capacity)) {
            return nullptr;
        }
    }
    if (filled > end) {
        table()->Seek(handle, static_cast<int64_t>(end - filled), 1);
        if (PyErr_Occurred()) {
            return nullptr;
        }
    }
    if (end < capacity && !resize_bytes(bytes, end)) {
        return nullptr;
    }
    return bytes.release();
}

PyObject* read_all(void* handle, Py_ssize_t size) { return read_bytes(handle, size, false); }
PyObject* read_line(void* handle, Py_ssize_t size) { return read_bytes(handle, size, true); }

// ---------------------------------------------------------------------------------------
// Methods
// ---------------------------------------------------------------------------------------

PyObject* stream_close(PyObject* self, PyObject*) {
    if (as_stream(self)->closed != 0) {
        Py_RETURN_NONE;
    }
    void* handle = handle_of(self);
    if (handle == nullptr) {
        return nullptr;
    }
    table()->Close(handle);
    as_stream(self)->closed = 1;
    if (PyErr_Occurred()) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* stream_flush(PyObject* self, PyObject*) {
    void* handle = open_handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    table()->Flush(handle);
    if (PyErr_Occurred()) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* ask_bool(PyObject* self, PyShEntry<uint8_t(void*)> PyHost_ph_Stream::*ask) {
    void* handle = open_handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    bool answer = (table()->*ask)(handle) != 0;
    if (PyErr_Occurred()) {
        return nullptr;
    }
    return PyBool_FromLong(answer ? 1 : 0);
}

PyObject* stream_readable(PyObject* self, PyObject*) { return ask_bool(self, &PyHost_ph_Stream::CanRead); }
PyObject* stream_seekable(PyObject* self, PyObject*) { return ask_bool(self, &PyHost_ph_Stream::CanSeek); }
PyObject* stream_writable(PyObject* self, PyObject*) { return ask_bool(self, &PyHost_ph_Stream::CanWrite); }

PyObject* stream_tell(PyObject* self, PyObject*) {
    void* handle = open_handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    return int64_result(table()->Position(handle));
}

PyObject* stream_seek(PyObject* self, PyObject* args) {
    int64_t offset = 0;
    int whence = 0;
    if (!PyArg_ParseTuple(args, "O&|i:seek", fn_conv_py_long_to_clr_int64, &offset, &whence)) {
        return nullptr;
    }
    if (whence < 0 || whence > 2) {
        PyErr_Format(PyExc_ValueError, "invalid whence (%i, should be 0, 1 or 2)", whence);
        return nullptr;
    }
    if (whence == 0 && offset < 0) {
        PyErr_Format(PyExc_ValueError, "negative seek value %zd", static_cast<Py_ssize_t>(offset));
        return nullptr;
    }
    void* handle = open_handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    return int64_result(table()->Seek(handle, offset, whence));
}

PyObject* stream_truncate(PyObject* self, PyObject* args) {
    Py_ssize_t given = PyTuple_GET_SIZE(args);
    if (fn_check_args_count_out_of_range(given, "truncate", 0, 1)) {
        return nullptr;
    }
    int32_t at_position = 1;
    int64_t size = 0;
    if (given == 1 && PyTuple_GET_ITEM(args, 0) != Py_None) {
        if (!fn_conv_py_long_to_clr_int64(PyTuple_GET_ITEM(args, 0), &size)) {
            return nullptr;
        }
        at_position = 0;
    }
    void* handle = open_handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    return int64_result(table()->SetLength(handle, at_position, size));
}

PyObject* stream_write(PyObject* self, PyObject* data) {
    void* handle = open_handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    PyShBufferView guard;
    if (!guard.acquire(data, PyBUF_SIMPLE)) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "write argument must be bytes-like object, not '%s'",
                     data == Py_None ? "None" : Py_TYPE(data)->tp_name);
        return nullptr;
    }
    const Py_buffer& view = guard.view();
    if (!PyBuffer_IsContiguous(&view, 'C')) {
        guard.release();
        PyErr_Format(PyExc_TypeError, "write argument must be contiguous buffer, not '%s'", Py_TYPE(data)->tp_name);
        return nullptr;
    }
    const char* bytes = static_cast<const char*>(view.buf);
    Py_ssize_t done = 0;
    do {
        int32_t chunk = static_cast<int32_t>(std::min(view.len - done, kMaxChunk));
        table()->Write(handle, const_cast<char*>(bytes + done), chunk);
        if (PyErr_Occurred()) {
            return nullptr;
        }
        done += chunk;
    } while (done < view.len);
    Py_ssize_t length = view.len;
    guard.release();
    return PyLong_FromSsize_t(length);
}

PyObject* stream_writelines(PyObject* self, PyObject* lines) {
    if (closed_check(self)) {
        return nullptr;
    }
    PyShRef iterator = PyShRef::steal(PyObject_GetIter(lines));
    if (!iterator) {
        return nullptr;
    }
    while (PyShRef item = PyShRef::steal(PyIter_Next(iterator.get()))) {
        PyShRef written = PyShRef::steal(stream_write(self, item.get()));
        if (!written) {
            return nullptr;
        }
    }
    if (PyErr_Occurred()) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* stream_readline(PyObject* self, PyObject* args) {
    Py_ssize_t size;
    if (!parse_optional_size(args, "readline", &size)) {
        return nullptr;
    }
    void* handle = seekable_handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    return read_line(handle, size);
}

PyObject* stream_readlines(PyObject* self, PyObject* args) {
    Py_ssize_t hint;
    if (!parse_optional_size(args, "readlines", &hint)) {
        return nullptr;
    }
    void* handle = seekable_handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    PyShRef lines = PyShRef::steal(PyList_New(0));
    if (!lines) {
        return nullptr;
    }
    if (hint < 1) {
        PyShRef r = PyShRef::steal(PyObject_CallMethodObjArgs(lines.get(), PyWrpIdList_Extend, self, nullptr));
        return r ? lines.release() : nullptr;
    }
    PyShRef iterator = PyShRef::steal(PyObject_GetIter(self));
    if (!iterator) {
        return nullptr;
    }
    Py_ssize_t total = 0;
    while (PyShRef line = PyShRef::steal(PyIter_Next(iterator.get()))) {
        Py_ssize_t length = PyObject_Length(line.get());
        if (length < 0 || PyList_Append(lines.get(), line.get()) < 0) {
            break;
        }
        total += length;
        if (total >= hint) {
            break;
        }
    }
    if (PyErr_Occurred()) {
        return nullptr;
    }
    return lines.release();
}

PyObject* stream_readinto(PyObject* self, PyObject* target) {
    void* handle = open_handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    PyShBufferView guard;
    if (!guard.acquire(target, PyBUF_WRITABLE)) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "readinto argument must be read-write bytes-like object, not '%s'",
                     Py_TYPE(target)->tp_name);
        return nullptr;
    }
    const Py_buffer& view = guard.view();
    if (!PyBuffer_IsContiguous(&view, 'C')) {
        guard.release();
        PyErr_Format(PyExc_TypeError, "readinto argument must be read-write contiguous buffer, not '%s'",
                     Py_TYPE(target)->tp_name);
        return nullptr;
    }
    char* buffer = static_cast<char*>(view.buf);
    Py_ssize_t filled = 0;
    while (filled < view.len) {
        Py_ssize_t request = std::min(view.len - filled, kMaxChunk);
        Py_ssize_t n = read_chunk(handle, buffer + filled, request);
        if (n < 0) {
            return nullptr;
        }
        filled += n;
        if (n < request) {
            break;
        }
    }
    guard.release();
    return PyLong_FromSsize_t(filled);
}

PyObject* stream_read(PyObject* self, PyObject* args) {
    Py_ssize_t size;
    if (!parse_optional_size(args, "read", &size)) {
        return nullptr;
    }
    void* handle = open_handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    if (size < 0 || size > kMaxChunk) {
        return read_all(handle, size);
    }
    PyShRef bytes = PyShRef::steal(PyBytes_FromStringAndSize(nullptr, size));
    if (!bytes) {
        return nullptr;
    }
    Py_ssize_t n = read_chunk(handle, PyBytes_AS_STRING(bytes.get()), size);
    if (n < 0 || (n < size && !resize_bytes(bytes, n))) {
        return nullptr;
    }
    return bytes.release();
}

PyObject* stream_readall(PyObject* self, PyObject*) {
    void* handle = open_handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    return read_all(handle, -1);
}

// io.UnsupportedOperation (a ValueError and an OSError), so callers that probe fileno()
// the way the io module does recognise the answer.
PyObject* stream_fileno(PyObject*, PyObject*) {
    PyShRef type;
    {
        PyShRef io = PyShRef::steal(PyImport_ImportModule("io"));
        if (!io) {
            return nullptr;
        }
        type = PyShRef::steal(PyObject_GetAttrString(io.get(), "UnsupportedOperation"));
    }
    if (!type) {
        return nullptr;
    }
    PyErr_SetString(PyExceptionClass_Check(type.get()) ? type.get() : PyExc_ValueError,
                    "fileno method is not supported");
    return nullptr;
}

PyObject* stream_isatty(PyObject* self, PyObject*) {
    if (closed_check(self)) {
        return nullptr;
    }
    Py_RETURN_FALSE;
}

PyObject* stream_enter(PyObject* self, PyObject* ignored) {
    return wrpPye_bltp_idisposable_enter(reinterpret_cast<PyClrObject*>(self), ignored);
}

// Disposes the managed stream (not Close) and marks the wrapper closed either way.
PyObject* stream_exit(PyObject* self, PyObject* args) {
    PyObject* result = wrpPye_bltp_idisposable_exit(self, args);
    as_stream(self)->closed = 1;
    return result;
}

PyObject* stream_get_closed(PyObject* self, void*) { return PyBool_FromLong(as_stream(self)->closed != 0); }

PyObject* stream_iter(PyObject* self) {
    void* handle = seekable_handle(self);
    if (handle == nullptr) {
        return nullptr;
    }
    Py_INCREF(self);
    return self;
}

// The next line; an empty line ends the iteration. No checks: iter() made them.
PyObject* stream_iternext(PyObject* self) {
    void* handle = handle_of(self);
    if (handle == nullptr) {
        return nullptr;
    }
    PyShRef line = PyShRef::steal(read_line(handle, -1));
    if (!line || PyBytes_GET_SIZE(line.get()) == 0) {
        return nullptr;
    }
    return line.release();
}

PyGetSetDef stream_getset[] = {
    {const_cast<char*>("closed"), stream_get_closed, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyMethodDef wrpPye_tymd_StreamWrapper[] = {
    {"close", stream_close, METH_NOARGS, nullptr},
    {"flush", stream_flush, METH_NOARGS, nullptr},
    {"readable", stream_readable, METH_NOARGS, nullptr},
    {"seekable", stream_seekable, METH_NOARGS, nullptr},
    {"writable", stream_writable, METH_NOARGS, nullptr},
    {"tell", stream_tell, METH_NOARGS, nullptr},
    {"seek", stream_seek, METH_VARARGS, nullptr},
    {"truncate", stream_truncate, METH_VARARGS, nullptr},
    {"write", stream_write, METH_O, nullptr},
    {"writelines", stream_writelines, METH_O, nullptr},
    {"readline", stream_readline, METH_VARARGS, nullptr},
    {"readlines", stream_readlines, METH_VARARGS, nullptr},
    {"readinto", stream_readinto, METH_O, nullptr},
    {"read", stream_read, METH_VARARGS, nullptr},
    {"readall", stream_readall, METH_NOARGS, nullptr},
    {"fileno", stream_fileno, METH_NOARGS, nullptr},
    {"isatty", stream_isatty, METH_NOARGS, nullptr},
    SV_WRAPPER_GET_TYPE_METHOD,
    {"__enter__", stream_enter, METH_NOARGS, nullptr},
    {"__exit__", stream_exit, METH_VARARGS, nullptr},
    SV_WRAPPER_BUILTIN_METHODS(stream),
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject wrpPye_tyds_StreamWrapper = SV_CLR_WRAPPER_TYPE_OBJECT(
    SV_INTEROP_NAME "._StreamWrapper", PyShStreamObject, nullptr, nullptr, nullptr, stream_iter, stream_iternext,
    wrpPye_tymd_StreamWrapper, stream_getset, wrapClrObject_tp_init_fault, nullptr, wrpPye_tpsb_stream_tp_new);

// ---------------------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------------------

namespace {

// The io classes a file object argument is tested against, looked up once and held for
// the life of the process; and BytesAsStream of orlask.basalt, held once its import has
// succeeded (while it cannot be imported, every conversion tries again and fails with the
// import error).
struct FileTypes {
    PyObject* raw_io_base = nullptr;
    PyObject* buffered_io_base = nullptr;
    PyObject* bytes_as_stream = nullptr;
};
FileTypes g_file_types;

// The io classes, looked up on first use; false with the import error set.
bool io_types_ready() {
    FileTypes& t = g_file_types;
    if (t.raw_io_base != nullptr) {
        return true;
    }
    PyShRef raw = PyShRef::steal(PyShImport_ImportType("io", PyWrpIdTypeName_RawIOBase));
    if (!raw) {
        return false;
    }
    PyShRef buffered = PyShRef::steal(PyShImport_ImportType("io", PyWrpIdTypeName_BufferedIOBase));
    if (!buffered) {
        return false;
    }
    // Held for the life of the process.
    t.buffered_io_base = buffered.release();
    t.raw_io_base = raw.release();
    return true;
}

// Whether `type` is the interpreter's own BytesIO, BufferedReader or FileIO exactly, which
// need no abstract-class check.
inline bool is_exact_io_type(PyTypeObject* type) {
    const PyShIoClass own = fn_io_own_class(type);
    return own == PyShIoClass::bytes_io || own == PyShIoClass::buffered_reader || own == PyShIoClass::file_io;
}

// A Python file object over bytes, driven by the managed side through the raw I/O rows:
// an instance of io.RawIOBase, io.BufferedIOBase or orlask.basalt's BytesAsStream, tested
// in that order; -1 for anything else. The interpreter's exact io types do not come here:
// the converter's shortcut (classify_stream) takes them.
int convert_file_object(PyObject* obj, VariantArg* out) {
    if (!io_types_ready()) {
        return 0;
    }
    FileTypes& t = g_file_types;
    for (PyObject* type : {t.raw_io_base, t.buffered_io_base, static_cast<PyObject*>(nullptr)}) {
        if (type == nullptr) {
            if (t.bytes_as_stream == nullptr) {
                PyObject* found = PyShImport_ImportType("orlask.basalt", PyWrpIdTypeName_BytesAsStream);
                if (found == nullptr) {
                    return 0;
                }
                t.bytes_as_stream = found;
            }
            type = t.bytes_as_stream;
        }
        int is_instance = PyObject_IsInstance(obj, type);
        if (is_instance < 0) {
            return 0;
        }
        if (is_instance > 0) {
            out->kind = 2;
            out->payload = obj;
            return 1;
        }
    }
    return -1;
}

// The first step of the stream converter, which runs no Python code: None or a wrapper
// with a managed object (a handle), a wrapper without one (refused with ValueError), an
// exact io type (the file object itself; it is no wrapper), or anything else.
enum class StreamArg { handle, dead, file, other };
StreamArg classify_stream(PyObject* obj) {
    if (obj == Py_None) {
        return StreamArg::handle;
    }
    if (PyObject_TypeCheck(obj, &wrpPye_tyds_StreamWrapper)) {
        return reinterpret_cast<PyClrObject*>(obj)->handle != nullptr ? StreamArg::handle : StreamArg::dead;
    }
    return is_exact_io_type(Py_TYPE(obj)) ? StreamArg::file : StreamArg::other;
}

}  // namespace

extern "C" {

PyShArgClass wrpPye_classify_stream_arg(PyObject* obj) {
    switch (classify_stream(obj)) {
        case StreamArg::dead:
            return PyShArgClass::refuse;
        case StreamArg::other:
            return PyShArgClass::run;
        default:
            return PyShArgClass::accept;
    }
}

int wrpPye_conv_py_to_clr_stream(PyObject* obj, VariantArg* out) {
    switch (classify_stream(obj)) {
        case StreamArg::handle:
            fn_store_class_handle(out, obj == Py_None ? nullptr : reinterpret_cast<PyClrObject*>(obj)->handle);
            return 1;
        case StreamArg::dead:
            PyShClrObject_Handle(obj);  // its ValueError: the wrapper holds no managed object
            return 0;
        case StreamArg::file:
            out->kind = 2;
            out->payload = obj;
            return 1;
        case StreamArg::other:
            break;
    }
    return fn_conv_py_to_clr_handle_arg<PyHost_ph_Stream>(obj, out, &wrpPye_tyds_StreamWrapper,
                                                          wrpPye_uafn_stream_invalidate, "can't build Stream from '%s'",
                                                          convert_file_object);
}

PyObject* wrpPye_conv_clr_stream_to_py_stream(const PyCollectionArg* value) {
    return fn_conv_clr_absobj_to_py_absobj(*value, &wrpPye_tyds_StreamWrapper);
}

}  // extern "C"
