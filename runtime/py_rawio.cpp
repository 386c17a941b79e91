// Raw I/O callbacks over Python file objects and the `_ShlBufferView` type.
#include "runtime/py_rawio.h"

#include <cstring>
#include <new>

#include "runtime/py_base.h"
#include "runtime/py_compat.h"
#include "runtime/py_essential.h"
#include "runtime/py_module_name.h"
#include "runtime/py_own.h"

namespace {

// What an emptied view exports: a valid address for zero bytes.
char g_empty_storage[1] = {0};

void shl_buffer_view_dealloc(PyObject* self) { Py_TYPE(self)->tp_free(self); }

PyBufferProcs shl_buffer_view_as_buffer = {
    wrpPye_blpt_shl_buffer_getbuffer,
    wrpPye_blpt_shl_buffer_releasebuffer,
};

// Ends the loan of managed memory: the view points at nothing from now on, so an object
// that kept the view itself reads zero bytes. A buffer still exported at this point
// (a memoryview the file object kept) would outlive the memory: that fails the row.
bool end_loan(PyShlBufferView* view) {
    view->buf = g_empty_storage;
    view->len = 0;
    if (view->exports == 0) {
        return true;
    }
    PyShlErr_ChainOrFormat(PyExc_BufferError, "the file object kept a buffer over managed memory beyond the call");
    return false;
}

// Calls the type's own <name> with (file, arg): new reference to the result, or null. The
// method is taken from the type, not the instance, so that one set on the instance (by
// another thread, or code run by an allocation) after the row decided how to lend cannot
// receive the memory.
PyObject* call_own(PyObject* file, PyObject* name, PyObject* arg) {
    PyShRef own = PyShRef::steal(PyObject_GetAttr(reinterpret_cast<PyObject*>(Py_TYPE(file)), name));
    return own ? PyObject_CallFunctionObjArgs(own.get(), file, arg, nullptr) : nullptr;
}

// Calls the type's own <name> with (file, view) over (buf, len) lent for the call, and
// ends the loan. New reference to the result, or null.
PyObject* call_with_view(PyObject* file, PyObject* name, void* buf, int32_t len, int32_t readonly) {
    PyShRef view = PyShRef::steal(fn_create_shlbuffer_view(buf, len, readonly));
    if (!view) {
        return nullptr;
    }
    PyShRef result = PyShRef::steal(call_own(file, name, view.get()));
    if (!end_loan(reinterpret_cast<PyShlBufferView*>(view.get()))) {
        return nullptr;
    }
    return result.release();
}

// Whether `obj`'s own attributes name `method`, shadowing its type's method (as
// `f.readinto = wrapper` does). An instance dict at an unknown place counts as shadowing.
bool shadows_method(PyObject* obj, PyObject* method) {
    const Py_ssize_t offset = Py_TYPE(obj)->tp_dictoffset;
    if (offset <= 0) {
        return offset != 0;
    }
    PyObject* dict = *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(obj) + offset);
    if (dict == nullptr || PyShDict_Size(dict) == 0) {
        return false;
    }
    PyShErrorScope keep;
    const bool found = PyDict_GetItemWithError(dict, method) != nullptr;
    if (PyErr_Occurred()) {
        PyErr_Clear();  // a key whose comparison failed: assume the worst
        return true;
    }
    return found;
}

// How a row hands memory to a file object's readinto or write.
enum class Lend {
    // The memory itself, for the whole request: the interpreter's own FileIO and BytesIO
    // exactly, whose own readinto and write are C code that never keeps the buffer or hands
    // it on.
    direct,
    // A memoryview over a copy that the interpreter owns, of at most kCopyBytes:
    // whatever the file keeps keeps the copy alive and touches nothing else.
    copy,
    // One of the interpreter's buffered classes exactly, with its readinto or write not set
    // on the instance: the row calls the type's own C method. That code hands its raw file
    // bare views that keep no owner alive, and looks up raw.readinto or raw.write anew for
    // every raw call, between which it may block with the GIL released: what runs with the
    // memory cannot be known when the row starts. So a bare view over a scratch block stands
    // in for the memory; the block goes back to the pool (or is freed) when the call returns.
    scratch,
    // A subclass of a buffered class, or one of those classes with readinto or write set on
    // the instance: that method (Python code) may keep what it is handed, and may pass it to
    // the buffered C code, whose raw file may keep bare views into it. So it gets a
    // memoryview over a scratch block that an owner object holds: the block goes back to the
    // pool only when nothing refers to the owner, so a view the method keeps holds a block of
    // its own, sized to what the method answers.
    owned_scratch,
};

bool is_buffered(PyShIoClass c) {
    return c == PyShIoClass::buffered_reader || c == PyShIoClass::buffered_writer ||
           c == PyShIoClass::buffered_random || c == PyShIoClass::buffered_rw_pair;
}

// Whether the interpreter's buffered C code can run on `t`'s instances: one of its
// buffered classes is in `t`'s MRO, which is what the type check of their C methods reads.
bool derives_from_own_buffered(PyTypeObject* t) {
    PyObject* mro = t->tp_mro;
    if (mro == nullptr || !PyTuple_Check(mro)) {
        return true;  // not known: take the way that is safe for a buffered file too
    }
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        PyObject* base = PyTuple_GET_ITEM(mro, i);
        if (PyType_Check(base) && is_buffered(fn_io_own_class(reinterpret_cast<PyTypeObject*>(base)))) {
            return true;
        }
    }
    return false;
}

// Lends directly only to the interpreter's own FileIO and BytesIO, and bare scratch only to
// its buffered classes, whose `method` (readinto or write) is the type's own, not one set on
// the instance. Both the one-byte rows, whose memory is a C local, and the bulk rows, whose
// memory is managed, come through here.
Lend how_to_lend(PyObject* file, PyObject* method) {
    PyTypeObject* t = Py_TYPE(file);
    const PyShIoClass own = fn_io_own_class(t);
    if (own == PyShIoClass::file_io || own == PyShIoClass::bytes_io) {
        return shadows_method(file, method) ? Lend::copy : Lend::direct;
    }
    if (is_buffered(own)) {
        return shadows_method(file, method) ? Lend::owned_scratch : Lend::scratch;
    }
    return derives_from_own_buffered(t) ? Lend::owned_scratch : Lend::copy;
}

// Scratch blocks hold at most kScratchBytes, in sizes that double from kSmallestBlock, so that
// a call of a few bytes takes a small block. A block is taken by one call at a time (a
// callback may start another managed call that needs one), or held by an owner object for
// as long as anything refers to the owner. Given back, it waits zeroed on its size's free
// list for a later call, at most kIdleBlocks of each size (under 512 KiB in all); past that
// it is freed. A bare view that a raw file kept from a buffered file's C code points into a
// block the buffered file was lent, as into any buffer such a file is given: once that block
// is freed, the view dangles (the interpreter's own hazard, not one of this module's views).
constexpr int32_t kScratchBytes = 64 * 1024;
constexpr int32_t kSmallestBlock = 256;
constexpr int kBlockSizes = 9;  // kSmallestBlock << (kBlockSizes - 1) == kScratchBytes
constexpr int kIdleBlocks = 4;  // free blocks kept of each size: 523,264 bytes in all at most

// The most a copy (Lend::copy) holds. The managed side asks a stream that knows its length
// for all the rest at once, again after every short answer: a copy of the whole request
// would make reading an object that answers a little at a time quadratic.
constexpr int32_t kCopyBytes = 64 * 1024;

// A call through a scratch block or a copy moves at most this many of `count` bytes;
// readinto and write may answer fewer bytes than asked, and the managed side asks again.
int32_t bounded(int32_t count, int32_t most) { return count < most ? count : most; }

// A scratch block: this header, then its bytes. A block on a free list is all zeros, but for
// what a kept bare view wrote into it since.
struct ScratchBlock {
    ScratchBlock* next;  // the next free block of the same size
    int size_class;      // holds kSmallestBlock << size_class bytes
    char* data() { return reinterpret_cast<char*>(this + 1); }
    size_t size() const { return static_cast<size_t>(kSmallestBlock) << size_class; }
};

// The free blocks by size, and the bytes of the blocks free and of those lent out.
struct ScratchPool {
    ScratchBlock* free[kBlockSizes];
    int idle[kBlockSizes];
    int64_t idle_bytes;
    int64_t lent_bytes;
} g_pool = {};

// A block of at least n bytes (n at most kScratchBytes), or null with MemoryError set.
ScratchBlock* take_block(int32_t n) {
    int size_class = 0;
    while ((kSmallestBlock << size_class) < n) {
        ++size_class;
    }
    ScratchBlock* block = g_pool.free[size_class];
    if (block != nullptr) {
        g_pool.free[size_class] = block->next;
        --g_pool.idle[size_class];
        g_pool.idle_bytes -= static_cast<int64_t>(block->size());
    } else {
        const size_t size = static_cast<size_t>(kSmallestBlock) << size_class;
        void* memory = PyMem_Malloc(sizeof(ScratchBlock) + size);
        if (memory == nullptr) {
            PyErr_NoMemory();
            return nullptr;
        }
        block = new (memory) ScratchBlock{nullptr, size_class};
        std::memset(block->data(), 0, size);
    }
    g_pool.lent_bytes += static_cast<int64_t>(block->size());
    return block;
}

// Puts the block back on its free list with its first `used` bytes zeroed, or frees it when
// the list is full.
void give_back(ScratchBlock* block, Py_ssize_t used) {
    g_pool.lent_bytes -= static_cast<int64_t>(block->size());
    if (g_pool.idle[block->size_class] >= kIdleBlocks) {
        PyMem_Free(block);
        return;
    }
    std::memset(block->data(), 0, static_cast<size_t>(used));
    block->next = g_pool.free[block->size_class];
    g_pool.free[block->size_class] = block;
    ++g_pool.idle[block->size_class];
    g_pool.idle_bytes += static_cast<int64_t>(block->size());
}

// A block of n bytes for the length of one call (Lend::scratch).
class ScratchLease {
public:
    explicit ScratchLease(int32_t n) : m_block(take_block(n)), m_used(n) {}
    ~ScratchLease() {
        if (m_block != nullptr) {
            give_back(m_block, m_used);
        }
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    // The block's bytes; null (with MemoryError set) when no block could be had.
    char* data() const { return m_block != nullptr ? m_block->data() : nullptr; }

private:
    ScratchBlock* m_block;
    int32_t m_used;
};

// The object that holds a block lent through memoryviews (Lend::owned_scratch): the views
// keep it alive, and its deallocation gives the block back.
struct PyShScratchOwner {
    PyObject_HEAD ScratchBlock* block;
    Py_ssize_t len;
    int readonly;
};

void scratch_owner_dealloc(PyObject* self) {
    auto* owner = reinterpret_cast<PyShScratchOwner*>(self);
    give_back(owner->block, owner->len);
    Py_TYPE(self)->tp_free(self);
}

int scratch_owner_getbuffer(PyObject* self, Py_buffer* buffer, int flags) {
    auto* owner = reinterpret_cast<PyShScratchOwner*>(self);
    return PyBuffer_FillInfo(buffer, self, owner->block->data(), owner->len, owner->readonly, flags);
}

PyBufferProcs scratch_owner_as_buffer = {scratch_owner_getbuffer, nullptr};

// clang-format off
PyTypeObject g_scratch_owner_type = {
    PyVarObject_HEAD_INIT(nullptr, 0)
    SV_INTEROP_NAME "._ShlScratchOwner",  // tp_name
    sizeof(PyShScratchOwner),                               // tp_basicsize
    0,                                                      // tp_itemsize
    scratch_owner_dealloc,                                  // tp_dealloc
    0,                                                      // tp_print / tp_vectorcall_offset
    nullptr,                                                // tp_getattr
    nullptr,                                                // tp_setattr
    nullptr,                                                // tp_as_async
    nullptr,                                                // tp_repr
    nullptr,                                                // tp_as_number
    nullptr,                                                // tp_as_sequence
    nullptr,                                                // tp_as_mapping
    nullptr,                                                // tp_hash
    nullptr,                                                // tp_call
    nullptr,                                                // tp_str
    nullptr,                                                // tp_getattro
    nullptr,                                                // tp_setattro
    &scratch_owner_as_buffer,                               // tp_as_buffer
    Py_TPFLAGS_DEFAULT,                                     // tp_flags
};
// clang-format on

// A new owner of a block of n bytes, copied from `data` or zeros for a null `data`; null with
// the error set.
PyObject* new_scratch_owner(const void* data, int32_t n, int readonly) {
    PyTypeObject* type = &g_scratch_owner_type;
    if ((type->tp_flags & Py_TPFLAGS_READY) == 0 && PyType_Ready(type) < 0) {
        return nullptr;
    }
    ScratchBlock* block = take_block(n);
    if (block == nullptr) {
        return nullptr;
    }
    PyObject* obj = type->tp_alloc(type, 0);
    if (obj == nullptr) {
        give_back(block, 0);
        return nullptr;
    }
    auto* owner = reinterpret_cast<PyShScratchOwner*>(obj);
    owner->block = block;
    owner->len = n;
    owner->readonly = readonly;
    if (data != nullptr) {
        std::memcpy(block->data(), data, static_cast<size_t>(n));
    }
    return obj;
}

const char* scratch_owner_data(PyObject* owner) { return reinterpret_cast<PyShScratchOwner*>(owner)->block->data(); }

// file.<name>(view) with a memoryview over `obj`: new reference to the result, or null.
PyObject* call_with_memoryview(PyObject* file, PyObject* name, PyObject* obj) {
    PyShRef view = PyShRef::steal(PyMemoryView_FromObject(obj));
    return view ? PyObject_CallMethodObjArgs(file, name, view.get(), nullptr) : nullptr;
}

// The type's own <name> with (file, view), a bare memoryview over (memory, n), PyBUF_READ or
// PyBUF_WRITE: new reference to the result, or null.
PyObject* call_with_bare_view(PyObject* file, PyObject* name, char* memory, int32_t n, int flags) {
    PyShRef view = PyShRef::steal(PyMemoryView_FromMemory(memory, n, flags));
    return view ? call_own(file, name, view.get()) : nullptr;
}

// The file whose readinto or write last kept the view it was lent (Lend::owned_scratch)
// beyond the call, by a weak reference (or null), and what that call answered. Its next call
// is lent twice that, at least kSmallestBlock, rather than the whole request: a file that
// keeps every view and answers a byte a call holds a small block per byte, not kScratchBytes.
// One that fills what it is lent grows back to the whole request by doubling; one that keeps
// nothing is lent the whole request.
PyObject* g_keeping_file = nullptr;
int32_t g_keeping_answered = 0;

bool is_keeping_file(PyObject* file) { return g_keeping_file != nullptr && PyShWeakref_Is(g_keeping_file, file); }

// The bytes lent to one owned call of `file` for a request of `count`.
int32_t owned_size(PyObject* file, int32_t count) {
    const int32_t n = bounded(count, kScratchBytes);
    if (!is_keeping_file(file)) {
        return n;
    }
    return bounded(n, g_keeping_answered < kSmallestBlock / 2 ? kSmallestBlock : 2 * g_keeping_answered);
}

// Notes whether `file` kept a view over `owner` beyond the call that answered `answered`.
void note_keeping(PyObject* file, PyObject* owner, int32_t answered) {
    const bool known = is_keeping_file(file);
    if (Py_REFCNT(owner) == 1) {  // only this call's reference: no view is left
        if (known) {
            Py_CLEAR(g_keeping_file);
        }
        return;
    }
    if (!known) {
        PyObject* ref = PyWeakref_NewRef(file, nullptr);
        if (ref == nullptr) {
            PyErr_Clear();  // a file without weak references is lent whole requests
            return;
        }
        Py_XDECREF(g_keeping_file);
        g_keeping_file = ref;
    }
    g_keeping_answered = answered;
}

// Converts a byte count returned by write/readinto and checks it against the request.
// 1 with *out set; 0 with the error set.
int read_count(PyObject* result, const char* method, int32_t requested, int32_t* out) {
    int32_t n = 0;
    if (!fn_conv_py_long_to_clr_int32(result, &n) || !fn_io_count_in_range(n, requested, method)) {
        return 0;
    }
    *out = n;
    return 1;
}

// The result of write(): 1 with *written the bytes written (none for None), 0 with the
// error set.
int write_count(PyObject* result, int32_t count, int32_t* written) {
    if (result == Py_None) {
        *written = 0;
        return 1;
    }
    return read_count(result, "write()", count, written);
}

// The result of readinto(): 1 with *got the bytes read, 0 with the error set.
int readinto_count(PyObject* result, int32_t count, int32_t* got) {
    if (result == Py_None) {
        // No data available now (a non-blocking source): not the end of the stream.
        PyErr_SetString(PyExc_OSError, "no bytes are available for reading");
        return 0;
    }
    return read_count(result, "readinto()", count, got);
}

// file.write(b) over (data, count): 1 with *written the bytes written, 0 with the error set.
// The memory itself, a read-only view over a copy of at most kScratchBytes in a scratch block
// (bare, or held by an owner), or a read-only memoryview over a bytes copy of at most
// kCopyBytes (see Lend).
int write_from(PyObject* file, const void* data, int32_t count, int32_t* written) {
    PyShRef result;
    int32_t lent = count;  // what the file was handed: it cannot have written more
    switch (how_to_lend(file, PyWrpIdRawIo_Write)) {
        case Lend::direct:
            result = PyShRef::steal(call_with_view(file, PyWrpIdRawIo_Write, const_cast<void*>(data), count, 1));
            break;
        case Lend::scratch: {
            lent = bounded(count, kScratchBytes);
            ScratchLease lease(lent);
            char* scratch = lease.data();
            if (scratch == nullptr) {
                return 0;
            }
            std::memcpy(scratch, data, static_cast<size_t>(lent));
            result = PyShRef::steal(call_with_bare_view(file, PyWrpIdRawIo_Write, scratch, lent, PyBUF_READ));
            break;
        }
        case Lend::owned_scratch: {
            lent = owned_size(file, count);
            PyShRef owner = PyShRef::steal(new_scratch_owner(data, lent, 1));
            if (!owner) {
                return 0;
            }
            result = PyShRef::steal(call_with_memoryview(file, PyWrpIdRawIo_Write, owner.get()));
            if (!result || !write_count(result.get(), lent, written)) {
                return 0;
            }
            note_keeping(file, owner.get(), *written);
            return 1;
        }
        case Lend::copy: {
            lent = bounded(count, kCopyBytes);
            PyShRef copy = PyShRef::steal(PyBytes_FromStringAndSize(static_cast<const char*>(data), lent));
            if (!copy) {
                return 0;
            }
            result = PyShRef::steal(call_with_memoryview(file, PyWrpIdRawIo_Write, copy.get()));
            break;
        }
    }
    return result && write_count(result.get(), lent, written);
}

// file.readinto(b) over (buffer, count): 1 with *got the bytes read, 0 with the error set.
// The memory itself, a scratch block of at most kScratchBytes (bare, or held by an owner),
// or a writable memoryview over a zeroed bytearray of at most kCopyBytes (see Lend); from
// the last three the first *got bytes are then copied into the buffer. What the file does
// with a view later touches nothing else.
int read_into(PyObject* file, void* buffer, int32_t count, int32_t* got) {
    switch (how_to_lend(file, PyWrpIdRawIo_ReadInto)) {
        case Lend::direct: {
            PyShRef result = PyShRef::steal(call_with_view(file, PyWrpIdRawIo_ReadInto, buffer, count, 0));
            return result ? readinto_count(result.get(), count, got) : 0;
        }
        case Lend::scratch: {
            const int32_t n = bounded(count, kScratchBytes);
            ScratchLease lease(n);
            char* scratch = lease.data();
            if (scratch == nullptr) {
                return 0;
            }
            PyShRef result = PyShRef::steal(call_with_bare_view(file, PyWrpIdRawIo_ReadInto, scratch, n, PyBUF_WRITE));
            if (!result || !readinto_count(result.get(), n, got)) {
                return 0;
            }
            std::memcpy(buffer, scratch, static_cast<size_t>(*got));
            return 1;
        }
        case Lend::owned_scratch: {
            const int32_t n = owned_size(file, count);
            PyShRef owner = PyShRef::steal(new_scratch_owner(nullptr, n, 0));
            if (!owner) {
                return 0;
            }
            PyShRef result = PyShRef::steal(call_with_memoryview(file, PyWrpIdRawIo_ReadInto, owner.get()));
            if (!result || !readinto_count(result.get(), n, got)) {
                return 0;
            }
            note_keeping(file, owner.get(), *got);
            std::memcpy(buffer, scratch_owner_data(owner.get()), static_cast<size_t>(*got));
            return 1;
        }
        case Lend::copy:
            break;
    }
    const int32_t n = bounded(count, kCopyBytes);
    PyShRef bytes = PyShRef::steal(PyByteArray_FromStringAndSize(nullptr, n));
    if (!bytes) {
        return 0;
    }
    std::memset(PyByteArray_AS_STRING(bytes.get()), 0, static_cast<size_t>(n));
    PyShRef result = PyShRef::steal(call_with_memoryview(file, PyWrpIdRawIo_ReadInto, bytes.get()));
    if (!result || !readinto_count(result.get(), n, got)) {
        return 0;
    }
    if (*got > PyByteArray_GET_SIZE(bytes.get())) {
        PyErr_SetString(PyExc_BufferError, "readinto() resized the buffer it was given");
        return 0;
    }
    std::memcpy(buffer, PyByteArray_AS_STRING(bytes.get()), static_cast<size_t>(*got));
    return 1;
}

// Calls file.<name>(arg), or file.<name>() for a null arg, and drops the result. 0, or -1
// with the error set.
int32_t call_ignoring_result(PyObject* file, PyObject* name, PyObject* arg) {
    PyShRef result = PyShRef::steal(PyObject_CallMethodObjArgs(file, name, arg, nullptr));
    return result ? 0 : -1;
}

// Calls file.<name>() and returns its result converted to int64; -1 with the error set.
// `*ok` tells a genuine -1 from a failure.
int64_t call_int64(PyObject* file, PyObject* name, PyObject* arg1, PyObject* arg2, bool* ok) {
    PyShRef result = PyShRef::steal(PyObject_CallMethodObjArgs(file, name, arg1, arg2, nullptr));
    *ok = false;
    int64_t value = 0;
    if (!result || !fn_conv_py_long_to_clr_int64(result.get(), &value)) {
        return -1;
    }
    *ok = true;
    return value;
}

int64_t seek_to(PyObject* file, int64_t offset, int whence, bool* ok) {
    *ok = false;
    PyShRef py_offset = PyShRef::steal(PyLong_FromLongLong(offset));
    if (!py_offset) {
        return -1;
    }
    PyShRef py_whence = PyShRef::steal(PyLong_FromLong(whence));
    if (!py_whence) {
        return -1;
    }
    return call_int64(file, PyWrpIdRawIo_Seek, py_offset.get(), py_whence.get(), ok);
}

// file.<name>() must answer exactly a bool: 1 or 0, -1 with the error set.
int32_t call_bool(PyObject* file, PyObject* name) {
    PyShRef result = PyShRef::steal(PyObject_CallMethodObjArgs(file, name, nullptr));
    bool value = false;
    if (!result || !fn_conv_py_bool_to_clr_bool(result.get(), &value)) {
        return -1;
    }
    return value ? 1 : 0;
}

int32_t closed_then_bool(PyObject* file, PyObject* name) {
    int closed = is_closed(file);
    if (closed != 0) {
        return closed == 1 ? 0 : -1;
    }
    return call_bool(file, name);
}

int32_t negative_count(int32_t count) {
    PyErr_Format(PyExc_ValueError, "negative byte count %d", static_cast<int>(count));
    return -1;
}

const char kLengthError[] = "While calculating the length of the stream, an error occurred.";

int64_t length_failed() {
    PyShlErr_ChainFormat(PyExc_TypeError, kLengthError);
    return -1;
}

}  // namespace

// Fields up to tp_flags have the same order in every supported interpreter; the slot
// after tp_dealloc is tp_print before 3.8 and tp_vectorcall_offset after, zero in both.
// clang-format off
PyTypeObject wrpPye_tyds_ShlBufferView = {
    PyVarObject_HEAD_INIT(nullptr, 0)
    SV_INTEROP_NAME "._ShlBufferView",  // tp_name
    sizeof(PyShlBufferView),                                // tp_basicsize
    0,                                                      // tp_itemsize
    shl_buffer_view_dealloc,                                // tp_dealloc
    0,                                                      // tp_print / tp_vectorcall_offset
    nullptr,                                                // tp_getattr
    nullptr,                                                // tp_setattr
    nullptr,                                                // tp_as_async
    nullptr,                                                // tp_repr
    nullptr,                                                // tp_as_number
    nullptr,                                                // tp_as_sequence
    nullptr,                                                // tp_as_mapping
    nullptr,                                                // tp_hash
    nullptr,                                                // tp_call
    nullptr,                                                // tp_str
    nullptr,                                                // tp_getattro
    nullptr,                                                // tp_setattro
    &shl_buffer_view_as_buffer,                             // tp_as_buffer
    Py_TPFLAGS_DEFAULT,                                     // tp_flags
};
// clang-format on

namespace {

// Whether `t` was made by the interpreter's C implementation of io, told by what Python code
// cannot make: a class statement or type() makes only mutable heap types that no module
// made. Before 3.12 the io classes are static types. From 3.12 they are immutable heap
// types made by the `_io` module, in each of its instances: their ht_module, which only
// PyType_FromModuleAndSpec (C code) sets, is a module whose C definition is named "io".
// Neither kind of type accepts a new `__name__` or a new method, and an instance of either
// cannot change its `__class__`, so tp_name then names the class for good and its methods
// stay C code. Module attributes (io.FileIO, _io.FileIO, sys.modules) are not consulted:
// a program may assign any of them. Only C code could make a type that passes, and C code
// is trusted anyway.
bool made_by_io_module(PyTypeObject* t) {
#if PY_VERSION_HEX >= 0x030C0000
    if (!PyType_HasFeature(t, Py_TPFLAGS_HEAPTYPE) || !PyType_HasFeature(t, Py_TPFLAGS_IMMUTABLETYPE)) {
        return false;
    }
    PyObject* module = reinterpret_cast<PyHeapTypeObject*>(t)->ht_module;
    if (module == nullptr || !PyModule_Check(module)) {
        return false;
    }
    const PyModuleDef* def = PyModule_GetDef(module);  // null, and no error, for a module without one
    return def != nullptr && def->m_name != nullptr && std::strcmp(def->m_name, "io") == 0;
#else
    return !PyType_HasFeature(t, Py_TPFLAGS_HEAPTYPE);
#endif
}

}  // namespace

PyShIoClass fn_io_own_class(PyTypeObject* type) {
    static const struct {
        const char* name;
        PyShIoClass own;
    } rows[] = {{"_io.FileIO", PyShIoClass::file_io},
                {"_io.BytesIO", PyShIoClass::bytes_io},
                {"_io.BufferedReader", PyShIoClass::buffered_reader},
                {"_io.BufferedWriter", PyShIoClass::buffered_writer},
                {"_io.BufferedRandom", PyShIoClass::buffered_random},
                {"_io.BufferedRWPair", PyShIoClass::buffered_rw_pair}};
    if (type->tp_name == nullptr || std::strncmp(type->tp_name, "_io.", 4) != 0 || !made_by_io_module(type)) {
        return PyShIoClass::none;
    }
    for (const auto& row : rows) {
        if (std::strcmp(type->tp_name, row.name) == 0) {
            return row.own;
        }
    }
    return PyShIoClass::none;
}

bool fn_io_count_in_range(int32_t n, int32_t requested, const char* what) {
    if (n >= 0 && n <= requested) {
        return true;
    }
    PyErr_Format(PyExc_OSError, "%s returned invalid length %d (should have been between 0 and %d)", what,
                 static_cast<int>(n), static_cast<int>(requested));
    return false;
}

int is_closed(PyObject* file) {
    PyShRef attr = PyShRef::steal(PyObject_GetAttr(file, PyWrpIdRawIo_Closed));
    bool closed = false;
    if (attr && fn_conv_py_bool_to_clr_bool(attr.get(), &closed)) {
        return closed ? 1 : 0;
    }
    PyShlErr_ChainFormat(PyExc_TypeError, "An error occurred while checking if the stream is closed");
    return -1;
}

extern "C" {

PyObject* fn_create_shlbuffer_view(void* buf, Py_ssize_t len, int32_t readonly) {
    PyTypeObject* type = &wrpPye_tyds_ShlBufferView;
    if ((type->tp_flags & Py_TPFLAGS_READY) == 0 && PyType_Ready(type) < 0) {
        return nullptr;
    }
    PyObject* obj = type->tp_alloc(type, 0);
    if (obj == nullptr) {
        return nullptr;
    }
    auto* view = reinterpret_cast<PyShlBufferView*>(obj);
    view->buf = buf != nullptr ? buf : g_empty_storage;
    view->len = buf != nullptr ? len : 0;
    view->readonly = readonly;
    view->exports = 0;
    return obj;
}

int wrpPye_blpt_shl_buffer_getbuffer(PyObject* obj, Py_buffer* buffer, int flags) {
    auto* view = reinterpret_cast<PyShlBufferView*>(obj);
    if (PyBuffer_FillInfo(buffer, obj, view->buf, view->len, view->readonly, flags) < 0) {
        return -1;
    }
    ++view->exports;
    return 0;
}

void wrpPye_blpt_shl_buffer_releasebuffer(PyObject* obj, Py_buffer*) {
    auto* view = reinterpret_cast<PyShlBufferView*>(obj);
    if (view->exports > 0) {
        --view->exports;
    }
}

void fn_rawio_scratch_bytes(int64_t* idle, int64_t* lent) noexcept {
    *idle = g_pool.idle_bytes;
    *lent = g_pool.lent_bytes;
}

int32_t fn_clbk_rawio_write(PyObject* file, const void* data, int32_t count) noexcept {
    if (count < 0) {
        return negative_count(count);
    }
    int32_t written = 0;
    return write_from(file, data, count, &written) ? written : -1;
}

int32_t fn_clbk_rawio_write_byte(PyObject* file, int32_t value) noexcept {
    unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    return fn_clbk_rawio_write(file, &byte, 1);
}

int32_t fn_clbk_rawio_read(PyObject* file, void* buffer, int32_t count) noexcept {
    if (count < 0) {
        return negative_count(count);
    }
    int32_t got = 0;
    return read_into(file, buffer, count, &got) ? got : -1;
}

int32_t fn_clbk_rawio_readbyte(PyObject* file) noexcept {
    unsigned char byte = 0;
    int32_t got = 0;
    if (!read_into(file, &byte, 1, &got)) {
        return -2;
    }
    return got == 0 ? -1 : static_cast<int32_t>(byte);
}

int64_t fn_clbk_rawio_seek(PyObject* file, int64_t offset, int32_t whence) noexcept {
    bool ok = false;
    int64_t position = seek_to(file, offset, whence, &ok);
    return ok ? position : -1;
}

int32_t fn_clbk_rawio_truncate(PyObject* file, int64_t size) noexcept {
    {
        PyShRef py_size = PyShRef::steal(PyLong_FromLongLong(size));
        if (!py_size || call_ignoring_result(file, PyWrpIdRawIo_Truncate, py_size.get()) < 0) {
            return -1;
        }
    }
    // Like SetLength: a position beyond the new end moves back to it. The truncation has
    // happened, so errors of this follow-up do not fail the row.
    bool ok = false;
    int64_t position = call_int64(file, PyWrpIdRawIo_Tell, nullptr, nullptr, &ok);
    if (!ok) {
        PyErr_Clear();
        return 0;
    }
    if (size >= 0 && size < position) {
        seek_to(file, size, 0, &ok);
        if (!ok) {
            PyErr_Clear();
        }
    }
    return 0;
}

int32_t fn_clbk_rawio_flush(PyObject* file) noexcept { return call_ignoring_result(file, PyWrpIdRawIo_Flush, nullptr); }

void fn_clbk_rawio_close(PyObject* file) noexcept {
    PyShErrorScope keep;
    PyShRef result = PyShRef::steal(PyObject_CallMethodObjArgs(file, PyWrpIdRawIo_Close, nullptr));
    if (!result) {
        PyErr_WriteUnraisable(file);
    }
}

int32_t fn_clbk_rawio_readable(PyObject* file) noexcept { return closed_then_bool(file, PyWrpIdRawIo_Readable); }

int32_t fn_clbk_rawio_writable(PyObject* file) noexcept { return closed_then_bool(file, PyWrpIdRawIo_Writable); }

int32_t fn_clbk_rawio_seekable(PyObject* file) noexcept { return closed_then_bool(file, PyWrpIdRawIo_Seekable); }

int64_t fn_clbk_rawio_tell(PyObject* file) noexcept {
    bool ok = false;
    int64_t position = call_int64(file, PyWrpIdRawIo_Tell, nullptr, nullptr, &ok);
    return ok ? position : -1;
}

int64_t fn_clbk_rawio_length(PyObject* file) noexcept {
    int closed = is_closed(file);
    if (closed != 0) {
        return closed == 1 ? -3 : -1;
    }
    int32_t seekable = call_bool(file, PyWrpIdRawIo_Seekable);
    if (seekable < 0) {
        return length_failed();
    }
    if (seekable == 0) {
        return -2;
    }
    PyShRef zero = PyShRef::steal(PyLong_FromLong(0));
    PyShRef current = PyShRef::steal(PyLong_FromLong(1));
    PyShRef end = PyShRef::steal(PyLong_FromLong(2));
    if (!zero || !current || !end) {
        return length_failed();
    }
    PyShRef saved =
        PyShRef::steal(PyObject_CallMethodObjArgs(file, PyWrpIdRawIo_Seek, zero.get(), current.get(), nullptr));
    if (!saved) {
        return length_failed();
    }
    PyShRef last = PyShRef::steal(PyObject_CallMethodObjArgs(file, PyWrpIdRawIo_Seek, zero.get(), end.get(), nullptr));
    if (!last) {
        return length_failed();
    }
    PyShRef restored = PyShRef::steal(PyObject_CallMethodObjArgs(file, PyWrpIdRawIo_Seek, saved.get(), nullptr));
    int64_t length = -1;
    if (!restored || !fn_conv_py_long_to_clr_int64(last.get(), &length)) {
        return length_failed();
    }
    return length;
}

}  // extern "C"
