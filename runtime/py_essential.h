// Argument records exchanged with managed entry points, the scalar converters that fill
// them from Python objects (and the few that build Python objects back), and the single
// native callbacks handed to the managed side at start-up.
//
// Every converter follows the "O&" protocol: 1 when the output is filled, 0 with a Python
// exception set. Records only borrow Python storage, for the one managed call they were
// filled for. All functions here have C linkage so that the managed side and other native
// modules can bind them by plain name; none of them lets a C++ exception escape.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>

#include "runtime/py_base.h"

// ---------------------------------------------------------------------------------------
// Records (C layout shared with the managed side)
// ---------------------------------------------------------------------------------------

// A value whose managed type is decided at run time: the kind code says whether the payload
// is a borrowed Python object or a managed handle.
struct VariantArg {
    int32_t kind;
    void* payload;
};
static_assert(sizeof(VariantArg) == 16, "VariantArg is 16 bytes");
static_assert(offsetof(VariantArg, payload) == 8, "VariantArg payload at offset 8");

// A borrowed view of a Python str in its canonical storage: `length` code points of
// `width` bytes each (1 Latin-1, 2 UCS-2, 4 UCS-4). `length` -1 stands for None.
struct PyStringArg {
    int32_t length;
    int32_t width;
    const void* data;
};
static_assert(sizeof(PyStringArg) == 16, "PyStringArg is 16 bytes");
static_assert(offsetof(PyStringArg, data) == 8, "PyStringArg data at offset 8");

// A string view that may own the temporary str it points into.
struct PyEphStrArg {
    PyStringArg arg;
    PyObject* temp;
};

// A borrowed view of an acquired C-contiguous buffer. Once `acquired` is 1 the buffer must
// be released by its owner, also when a later check failed. `length` -1 stands for None.
struct PyBytesArg {
    int32_t acquired;
    int32_t length;
    void* data;
};
static_assert(sizeof(PyBytesArg) == 16, "PyBytesArg is 16 bytes");
static_assert(offsetof(PyBytesArg, data) == 8, "PyBytesArg data at offset 8");

// Out-record of a managed object: its handle (null for None) and its managed type id.
struct PyObjectOutArg {
    void* handle;
    int64_t type_id;
};
static_assert(sizeof(PyObjectOutArg) == 16, "PyObjectOutArg is 16 bytes");

// Out-record of a result typed as an abstract class: kind 0 class handle, 1 struct handle,
// 2 a Python object; the handle or object; the managed type id.
struct PyCollectionArg {
    int32_t kind;
    void* payload;
    int64_t type_id;
};
static_assert(sizeof(PyCollectionArg) == 24, "PyCollectionArg is 24 bytes");
static_assert(offsetof(PyCollectionArg, payload) == 8, "PyCollectionArg payload at offset 8");
static_assert(offsetof(PyCollectionArg, type_id) == 16, "PyCollectionArg type id at offset 16");

// Owner of a bytes argument: the buffer view and the record pointing into it. The buffer
// is released when the builder goes out of scope, if it was ever acquired.
class PyBytesArgBuilder {
public:
    PyBytesArgBuilder() noexcept : view_(), info_{0, -1, nullptr} {}
    ~PyBytesArgBuilder() {
        if (info_.acquired != 0) {
            PyBuffer_Release(&view_);
        }
    }
    PyBytesArgBuilder(const PyBytesArgBuilder&) = delete;
    PyBytesArgBuilder& operator=(const PyBytesArgBuilder&) = delete;

    PyBytesArg* get_info() noexcept { return &info_; }
    Py_buffer* get_view() noexcept { return &view_; }

private:
    Py_buffer view_;
    PyBytesArg info_;
};

// What a converter can tell of an argument from the object alone, before converting it.
// A converter with a classifier starts with it and does what it says, so that a caller that
// asks first (the overload chain of a generated method) agrees with the conversion.
enum class PyShArgClass : int8_t {
    run,     // only converting it tells, and converting may run Python code
    accept,  // the converter accepts it, running no Python code
    refuse,  // the converter refuses it with its own error, running no Python code
};

extern "C" {

// ---------------------------------------------------------------------------------------
// Python -> managed converters
// ---------------------------------------------------------------------------------------

// The classifiers of the str, bool and int32 converters below. None of them raises.
PyShArgClass fn_classify_py_string_arg(PyObject* obj);
PyShArgClass fn_classify_py_bool_arg(PyObject* obj);
PyShArgClass fn_classify_py_long_arg(PyObject* obj);

// str (no type test) -> zero-copy view.
int fn_conv_py_string_to_clr_string_value(PyObject* obj, PyStringArg* out);
// None, str or str subclass -> view.
int fn_conv_py_string_to_clr_string(PyObject* obj, PyStringArg* out);
// None, str, or anything PyUnicode_FSDecoder accepts (the decoded str is kept in `temp`).
int fn_conv_py_strorpath_to_clr_string(PyObject* obj, PyEphStrArg* out);

// Acquires a simple buffer and fills the record; see PyBytesArg for release duties.
int fn_read_py_buffer(PyObject* obj, Py_buffer* view, PyBytesArg* out);
int fn_conv_py_bytes_to_clr_bytes_value(PyObject* obj, Py_buffer* view, PyBytesArg* out);
int fn_conv_py_bytes_to_clr_bytes(PyObject* obj, PyBytesArgBuilder* out);

int fn_conv_py_bool_to_clr_bool(PyObject* obj, bool* out);

// 1 integer, 0 not an integer (exact int and int subclasses other than bool count), -1 with
// an exception pending.
int PyShLong_Check(PyObject* obj);

int fn_conv_py_long_to_clr_int8(PyObject* obj, int8_t* out);
int fn_conv_py_ulong_to_clr_uint8(PyObject* obj, uint8_t* out);
int fn_conv_py_long_to_clr_int16(PyObject* obj, int16_t* out);
int fn_conv_py_ulong_to_clr_uint16(PyObject* obj, uint16_t* out);
int fn_conv_py_long_to_clr_int32(PyObject* obj, int32_t* out);
int fn_conv_py_ulong_to_clr_uint32(PyObject* obj, uint32_t* out);
int fn_conv_py_long_to_clr_int64(PyObject* obj, int64_t* out);
int fn_conv_py_ulong_to_clr_uint64(PyObject* obj, uint64_t* out);

int fn_conv_py_float_to_clr_double(PyObject* obj, double* out);
int fn_conv_py_float_to_clr_float(PyObject* obj, float* out);

// One-character str -> one UTF-16 code unit.
int fn_conv_py_string_to_clr_char(PyObject* obj, uint16_t* out);

// uuid.UUID -> 16 bytes in managed GUID order (bytes_le).
int fn_conv_py_uuid_to_clr_guid(PyObject* obj, uint8_t* out);
// The GUID read row: copies bytes_le without a result. An object without a 16-byte
// bytes_le leaves zeros in `out` and the exception pending.
void fn_conv_py_uuid_to_clr_guid_value(PyObject* obj, uint8_t* out);

// ---------------------------------------------------------------------------------------
// managed -> Python builders
// ---------------------------------------------------------------------------------------

// Bytes builder callback: a new bytearray holding a copy, or null with an exception.
PyObject* fn_conv_clr_bytes_to_py_bytes(const void* data, int32_t length) noexcept;
// One UTF-16 code unit -> new one-character str (decoded like the str builder).
PyObject* fn_conv_clr_char_to_py_string(uint16_t unit);
// 16 bytes in managed GUID order -> new uuid.UUID(bytes_le=...).
PyObject* fn_conv_clr_guid_to_py_uuid(const void* bytes16);

// Decoder shared by the str builders: `count` UTF-16LE code units, decoded strictly (a lone
// surrogate is UnicodeDecodeError).
PyObject* fn_conv_clr_string_to_py_string_value(const char16_t* data, int64_t count);
// Str builder callback: new str, or null with the exception pending.
PyObject* fn_conv_clr_string_to_py_string(const char16_t* data, int32_t count) noexcept;
// Unraisable str builder callback: new str, or null with nothing pending.
PyObject* fn_conv_clr_string_to_py_unraisable(const char16_t* data, int32_t count) noexcept;

// ---------------------------------------------------------------------------------------
// Single callbacks for the managed side
// ---------------------------------------------------------------------------------------

PyObject* fn_get_py_none(void) noexcept;
void fn_xinc_ref(PyObject* obj) noexcept;
void fn_xdec_ref(PyObject* obj) noexcept;

// Object API table: get_none, xinc_ref, xdec_ref.
extern void* m_py_obj_api_callbacks[3];

// Raises RuntimeError "Proxy error(<kind>): <message>" in place of any pending error and
// consumes both references.
void on_clr_exception(PyObject* kind, PyObject* message) noexcept;

// Takes over the pending Python exception as text: 0 with `*out` a new str and `view`
// pointing into it, or -1 (nothing pending or no text). Always returns with nothing pending.
int32_t fn_catch_and_clear_py_error(PyObject** out, PyStringArg* view) noexcept;

// A new heap std::u16string holding `count` code units (the receiver deletes it); null
// for a negative count, a null source with a positive count, or an allocation failure.
void* fn_create_u16_buffer(const char16_t* src, int32_t count) noexcept;

// The str as UTF-16 bytes (byte-order mark first): a new bytes object, or null with an
// exception set.
PyObject* fn_encode_py_string_utf16(PyObject* str);

}  // extern "C"
