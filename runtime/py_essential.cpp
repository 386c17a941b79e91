// Scalar and record converters between Python objects and managed arguments.
#include "runtime/py_essential.h"

#include "runtime/py_compat.h"
#include "runtime/py_own.h"

#include <climits>
#include <cstring>

namespace {

// The integer test shared by the integer converters: 1 go on, 0 failed with an exception.
int check_integer_argument(PyObject* obj) {
    // bool is refused here even though it subclasses int, so True is not silently read as 1; every
    // other int subclass passes on to the value read.
    if (fn_classify_py_long_arg(obj) == PyShArgClass::refuse) {
        PyErr_Format(PyExc_TypeError, "integer argument expected, got '%s'", Py_TYPE(obj)->tp_name);
        return 0;
    }
    return 1;
}

// Reads the value as a C long, then checks the target range. For example, int8 with 200:
// PyLong_AsLong gives 200, which is above 127, so an OverflowError "value '200' is out of the INT8
// range" is raised. An int too large for a long fails inside PyLong_AsLong itself.
template <typename T>
int convert_signed(PyObject* obj, T* out, long lo, long hi, const char* range_message) {
    if (!check_integer_argument(obj)) {
        return 0;
    }
    long value = PyLong_AsLong(obj);
    // -1 is a valid integer, so only a pending exception marks the failure.
    if (value == -1 && PyErr_Occurred()) {
        return 0;
    }
    if (value < lo || value > hi) {
        PyErr_Format(PyExc_OverflowError, range_message, value);
        return 0;
    }
    *out = static_cast<T>(value);
    return 1;
}

// PyLong_AsUnsignedLong raises OverflowError for negative ints, so -1 fails there, before the
// range check. For example, 300 into uint8 passes that read and is then refused because it is
// above 255.
template <typename T>
int convert_unsigned(PyObject* obj, T* out, unsigned long hi, const char* range_message) {
    if (!check_integer_argument(obj)) {
        return 0;
    }
    unsigned long value = PyLong_AsUnsignedLong(obj);
    // All bits set is a valid reading; only a pending exception means failure.
    if (value == static_cast<unsigned long>(-1) && PyErr_Occurred()) {
        return 0;
    }
    if (value > hi) {
        PyErr_Format(PyExc_OverflowError, range_message, value);
        return 0;
    }
    *out = static_cast<T>(value);
    return 1;
}

// Reads the 16-byte bytes_le of a UUID into `out`; 0 with an exception when it has none.
int read_bytes_le(PyObject* obj, uint8_t* out) {
    // A failed attribute lookup, such as an object without bytes_le, leaves the error of that
    // lookup pending.
    PyShRef bytes = PyShRef::steal(PyObject_GetAttr(obj, PyWrpIdUuid_BytesLe));
    if (!bytes) {
        return 0;
    }
    // Only the first 16 bytes are copied: a longer bytes value is accepted, while a shorter one,
    // or any non-bytes value, is refused.
    if (!PyBytes_Check(bytes.get()) || PyBytes_GET_SIZE(bytes.get()) < 16) {
        PyErr_Format(PyExc_TypeError, "can't build Guid from '%s'", Py_TYPE(obj)->tp_name);
        return 0;
    }
    std::memcpy(out, PyBytes_AS_STRING(bytes.get()), 16);
    return 1;
}

// A str the converter takes only once its canonical storage is ready, whose length fits the
// record's 32-bit length (-1 would read as None: refused rather than truncated) and whose
// code points have a width the managed side reads.
PyShArgClass classify_string_value(PyObject* str) {
    // A str whose storage is not ready yet gives run: the caller must make it ready and classify
    // it again, since its kind and length are only known afterwards.
    if (!PyShUnicode_IsReady(str)) {
        return PyShArgClass::run;
    }
    // The record's length is an int32 in which -1 means None, so longer strings are refused rather
    // than cut short.
    if (PyUnicode_GET_LENGTH(str) > INT32_MAX) {
        return PyShArgClass::refuse;
    }
    const int kind = static_cast<int>(PyUnicode_KIND(str));
    // The kind is the byte width of one code point (1, 2 or 4); it goes into the record as the
    // width.
    return kind == 1 || kind == 2 || kind == 4 ? PyShArgClass::accept : PyShArgClass::refuse;
}

// The error of a str that classify_string_value refuses; 0.
int refuse_string_value(PyObject* str) {
    // Repeats the length test of classify_string_value to choose the error: an OverflowError for
    // an oversized length, otherwise a TypeError for an unknown width.
    const Py_ssize_t length = PyUnicode_GET_LENGTH(str);
    if (length > INT32_MAX) {
        PyErr_Format(PyExc_OverflowError, "the value of 'length' (%zi) is out of the INT32 range", length);
    } else {
        PyErr_Format(PyExc_TypeError, "unknown unicode encoding '%i'", static_cast<int>(PyUnicode_KIND(str)));
    }
    return 0;
}

void fill_string_view(PyObject* str, PyStringArg* out) {
    // The record points into the str's own storage, with no copy, so the str must outlive every
    // use of the record. The length counts code points, not bytes: "hé" is width 1, length 2; "h€"
    // is width 2, length 2, taking 4 bytes.
    out->width = static_cast<int32_t>(PyUnicode_KIND(str));
    out->data = PyUnicode_DATA(str);
    out->length = static_cast<int32_t>(PyUnicode_GET_LENGTH(str));
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------------------

PyShArgClass fn_classify_py_string_arg(PyObject* obj) {
    // None is accepted here and becomes the length -1 record in the converter.
    if (obj == Py_None) {
        return PyShArgClass::accept;
    }
    return PyUnicode_Check(obj) ? classify_string_value(obj) : PyShArgClass::refuse;
}

// Takes a str only; None is handled by the callers before this is reached.
int fn_conv_py_string_to_clr_string_value(PyObject* obj, PyStringArg* out) {
    PyShArgClass c = classify_string_value(obj);
    // Not ready: make the storage ready, then classify again with the real kind and length.
    if (c == PyShArgClass::run) {
        if (!PyShUnicode_EnsureReady(obj)) {
            return 0;
        }
        c = classify_string_value(obj);
    }
    if (c == PyShArgClass::refuse) {
        return refuse_string_value(obj);
    }
    fill_string_view(obj, out);
    return 1;
}

int fn_conv_py_string_to_clr_string(PyObject* obj, PyStringArg* out) {
    switch (fn_classify_py_string_arg(obj)) {
        case PyShArgClass::accept:
            if (obj == Py_None) {
                // Length -1 marks None; data and width are left unset.
                out->length = -1;
            } else {
                fill_string_view(obj, out);
            }
            return 1;
        case PyShArgClass::refuse:
            // Splits the refusals: a str refused for its length or width, or an object of another
            // type.
            if (PyUnicode_Check(obj)) {
                return refuse_string_value(obj);
            }
            PyErr_Format(PyExc_TypeError, "can't build String from '%s'", Py_TYPE(obj)->tp_name);
            return 0;
        case PyShArgClass::run:
            break;
    }
    // Reached only for a str whose storage was not ready when it was classified.
    return fn_conv_py_string_to_clr_string_value(obj, out);  // a str not ready yet
}

// Accepts None, str, or a bytes or path-like object, which PyUnicode_FSDecoder turns into a str.
// The record borrows that decoded str's buffer, so temp keeps it alive, and the caller releases
// temp once the call is done.
int fn_conv_py_strorpath_to_clr_string(PyObject* obj, PyEphStrArg* out) {
    if (obj == Py_None) {
        out->temp = nullptr;
        out->arg.length = -1;
        return 1;
    }
    if (PyUnicode_Check(obj)) {
        out->temp = nullptr;
        return fn_conv_py_string_to_clr_string_value(obj, &out->arg);
    }
    PyObject* decoded = nullptr;
    // Success is Py_CLEANUP_SUPPORTED, not 1.
    if (PyUnicode_FSDecoder(obj, &decoded) == 0) {
        return 0;
    }
    PyShRef owned = PyShRef::steal(decoded);
    // On failure, owned drops the decoded str and temp stays null, so the caller has nothing to
    // release.
    if (!fn_conv_py_string_to_clr_string_value(decoded, &out->arg)) {
        out->temp = nullptr;
        return 0;
    }
    // temp takes over the reference because out->arg points into the decoded str's storage.
    out->temp = owned.release();
    return 1;
}

// ---------------------------------------------------------------------------------------
// Byte buffers
// ---------------------------------------------------------------------------------------

int fn_read_py_buffer(PyObject* obj, Py_buffer* view, PyBytesArg* out) {
    // Any error from acquiring the buffer is cleared and replaced by a generic BufferError, so the
    // original cause is lost.
    if (PyObject_GetBuffer(obj, view, PyBUF_SIMPLE) != 0) {
        PyErr_Clear();
        PyErr_SetString(PyExc_BufferError, "can't get internal buffer");
        return 0;
    }
    // From here on the owner releases the buffer, whatever happens next.
    out->acquired = 1;
    // A buffer that is not contiguous cannot be passed on as a single pointer and length.
    if (!PyBuffer_IsContiguous(view, 'C')) {
        PyErr_SetString(PyExc_BufferError, "buffer is not contiguous");
        return 0;
    }
    // The same int32 limit as for strings, where a length of -1 stands for None.
    if (view->len > INT32_MAX) {
        PyErr_SetString(PyExc_BufferError, "buffer is too long");
        return 0;
    }
    out->length = static_cast<int32_t>(view->len);
    out->data = view->buf;
    return 1;
}

int fn_conv_py_bytes_to_clr_bytes_value(PyObject* obj, Py_buffer* view, PyBytesArg* out) {
    // None acquires no buffer and leaves acquired unset, so there is nothing for the owner to
    // release.
    if (obj == Py_None) {
        out->length = -1;
        return 1;
    }
    // An object without the buffer protocol, such as a str, gives a TypeError rather than a
    // BufferError.
    if (!PyObject_CheckBuffer(obj)) {
        PyErr_Format(PyExc_TypeError, "can't build byte[] from '%s'", Py_TYPE(obj)->tp_name);
        return 0;
    }
    return fn_read_py_buffer(obj, view, out);
}

int fn_conv_py_bytes_to_clr_bytes(PyObject* obj, PyBytesArgBuilder* out) {
    // The builder supplies both the view and the record, so the acquired view lives as long as the
    // builder does.
    return fn_conv_py_bytes_to_clr_bytes_value(obj, out->get_view(), out->get_info());
}

// Builds a mutable bytearray holding a copy of the data. A length of 0 with null data is allowed
// and gives an empty bytearray.
PyObject* fn_conv_clr_bytes_to_py_bytes(const void* data, int32_t length) noexcept {
    // A null source would leave the new bytearray's memory uninitialised.
    if (data == nullptr && length > 0) {
        PyErr_SetString(PyExc_SystemError, "null data passed to the bytes builder");
        return nullptr;
    }
    return PyByteArray_FromStringAndSize(static_cast<const char*>(data), length);
}

// ---------------------------------------------------------------------------------------
// bool and integers
// ---------------------------------------------------------------------------------------

PyShArgClass fn_classify_py_bool_arg(PyObject* obj) {
    // Only the exact bool type is accepted, so the ints 0 and 1 are refused.
    return Py_TYPE(obj) == &PyBool_Type ? PyShArgClass::accept : PyShArgClass::refuse;
}

int fn_conv_py_bool_to_clr_bool(PyObject* obj, bool* out) {
    if (fn_classify_py_bool_arg(obj) == PyShArgClass::accept) {
        *out = obj == Py_True;
        return 1;
    }
    PyErr_Format(PyExc_TypeError, "can't build bool from '%s'", Py_TYPE(obj)->tp_name);
    return 0;
}

int PyShLong_Check(PyObject* obj) {
    // An exact int takes the fast path before the subclass checks.
    if (PyLong_CheckExact(obj)) {
        return 1;
    }
    // bool is refused; other int subclasses (IntEnum and IntFlag members, user subclasses)
    // hold an int value and are accepted.
    if (PyBool_Check(obj)) {
        return 0;
    }
    return PyLong_Check(obj) ? 1 : 0;
}

// An integer's value may still be out of a converter's range: converting tells.
PyShArgClass fn_classify_py_long_arg(PyObject* obj) {
    return PyShLong_Check(obj) == 1 ? PyShArgClass::run : PyShArgClass::refuse;
}

int fn_conv_py_long_to_clr_int8(PyObject* obj, int8_t* out) {
    return convert_signed(obj, out, INT8_MIN, INT8_MAX, "value '%li' is out of the INT8 range");
}

int fn_conv_py_ulong_to_clr_uint8(PyObject* obj, uint8_t* out) {
    return convert_unsigned(obj, out, UINT8_MAX, "value '%lu' is out of the UINT8 range");
}

int fn_conv_py_long_to_clr_int16(PyObject* obj, int16_t* out) {
    return convert_signed(obj, out, INT16_MIN, INT16_MAX, "value '%li' is out of the INT16 range");
}

int fn_conv_py_ulong_to_clr_uint16(PyObject* obj, uint16_t* out) {
    return convert_unsigned(obj, out, UINT16_MAX, "value '%lu' is out of the UINT16 range");
}

int fn_conv_py_long_to_clr_int32(PyObject* obj, int32_t* out) {
    return convert_signed(obj, out, INT32_MIN, INT32_MAX, "value '%li' is out of the INT32 range");
}

int fn_conv_py_ulong_to_clr_uint32(PyObject* obj, uint32_t* out) {
    return convert_unsigned(obj, out, UINT32_MAX, "value '%lu' is out of the UINT32 range");
}

int fn_conv_py_long_to_clr_int64(PyObject* obj, int64_t* out) {
    // No range message here: PyLong_AsLongLong itself raises OverflowError for values outside
    // int64, such as 2**63.
    if (!check_integer_argument(obj)) {
        return 0;
    }
    long long value = PyLong_AsLongLong(obj);
    if (value == -1 && PyErr_Occurred()) {
        return 0;
    }
    *out = static_cast<int64_t>(value);
    return 1;
}

int fn_conv_py_ulong_to_clr_uint64(PyObject* obj, uint64_t* out) {
    if (!check_integer_argument(obj)) {
        return 0;
    }
    // Negative values and values of 2**64 or more fail inside PyLong_AsUnsignedLongLong with an
    // OverflowError.
    unsigned long long value = PyLong_AsUnsignedLongLong(obj);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        return 0;
    }
    *out = static_cast<uint64_t>(value);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Floating point, char and GUID
// ---------------------------------------------------------------------------------------

int fn_conv_py_float_to_clr_double(PyObject* obj, double* out) {
    // Only float and its subclasses are accepted; an int such as 3 is refused, so callers must
    // pass 3.0.
    if (!PyFloat_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "numeric argument expected, got '%s'", Py_TYPE(obj)->tp_name);
        return 0;
    }
    double value = PyFloat_AsDouble(obj);
    if (value == -1.0 && PyErr_Occurred()) {
        return 0;
    }
    *out = value;
    return 1;
}

int fn_conv_py_float_to_clr_float(PyObject* obj, float* out) {
    double value = 0.0;
    // Narrowed to float by a plain cast after the double read, which rounds to the nearest float.
    if (!fn_conv_py_float_to_clr_double(obj, &value)) {
        return 0;
    }
    *out = static_cast<float>(value);
    return 1;
}
// The str as UTF-16 bytes (a byte-order mark, then the code units in native order): a new
// bytes object, or null with an exception set.
PyObject* fn_encode_py_string_utf16(PyObject* str) {
    PyShRef encoded = PyShRef::steal(PyUnicode_AsUTF16String(str));
    if (!encoded) {
        // Makes sure that a null result always carries an exception, even if the encoder set none.
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_TypeError, "cannot convert unicode object to byte string");
        }
        return nullptr;
    }
    // The encoder's result is checked to be bytes before its size and data are read below.
    if (!PyBytes_Check(encoded.get())) {
        PyErr_Format(PyExc_TypeError, "converted string must be bytes-like object, not '%s'",
                     Py_TYPE(encoded.get())->tp_name);
        return nullptr;
    }
    return encoded.release();
}

int fn_conv_py_string_to_clr_char(PyObject* obj, uint16_t* out) {
    if (!PyUnicode_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "can't build Char from '%s'", Py_TYPE(obj)->tp_name);
        return 0;
    }
    // The storage is made ready before encoding, and a failure here leaves that exception pending.
    if (!PyShUnicode_EnsureReady(obj)) {
        return 0;
    }
    PyShRef encoded = PyShRef::steal(fn_encode_py_string_utf16(obj));
    if (!encoded) {
        return 0;
    }
    // A byte-order mark followed by exactly one code unit in native order.
    if (PyBytes_GET_SIZE(encoded.get()) != 4) {
        // Examples: "a" gives a 2-byte mark plus 2 bytes, 4 in all, and is accepted; "ab" gives 6
        // and "" gives 2, both refused. A character above U+FFFF becomes a surrogate pair, 6
        // bytes, and is also refused.
        encoded.reset();
        PyErr_SetString(PyExc_TypeError, "string must contain one UTF-16 code unit");
        return 0;
    }
    uint16_t unit = 0;
    // Skips the 2-byte mark; memcpy reads the unit without relying on its alignment.
    std::memcpy(&unit, PyBytes_AS_STRING(encoded.get()) + 2, sizeof(unit));
    *out = unit;
    return 1;
}

PyObject* fn_conv_clr_char_to_py_string(uint16_t unit) {
    char16_t c = static_cast<char16_t>(unit);
    return fn_conv_clr_string_to_py_string_value(&c, 1);
}

int fn_conv_py_uuid_to_clr_guid(PyObject* obj, uint8_t* out) {
    int is_uuid;
    {
        // The uuid type is imported on every call; the inner scope drops that reference before any
        // error is raised.
        PyShRef uuid_type = PyShRef::steal(PyShImport_ImportType("uuid", PyWrpIdTypeName_Uuid));
        if (!uuid_type) {
            return 0;
        }
        // An isinstance test, so subclasses of UUID are accepted; -1 means the test itself failed.
        is_uuid = PyObject_IsInstance(obj, uuid_type.get());
    }
    if (is_uuid < 0) {
        return 0;
    }
    if (is_uuid == 0) {
        PyErr_Format(PyExc_TypeError, "can't build Guid from '%s'", Py_TYPE(obj)->tp_name);
        return 0;
    }
    return read_bytes_le(obj, out);
}

void fn_conv_py_uuid_to_clr_guid_value(PyObject* obj, uint8_t* out) {
    // No status is returned: when bytes_le can't be read, out is filled with 16 zero bytes and the
    // exception from read_bytes_le stays pending.
    if (!read_bytes_le(obj, out)) {
        std::memset(out, 0, 16);
    }
}

PyObject* fn_conv_clr_guid_to_py_uuid(const void* bytes16) {
    // Builds uuid.UUID(bytes_le=...) from a fresh 16-byte copy of the source.
    PyShRef uuid_type = PyShRef::steal(PyShImport_ImportType("uuid", PyWrpIdTypeName_Uuid));
    if (!uuid_type) {
        return nullptr;
    }
    PyShRef args = PyShRef::steal(PyTuple_New(0));
    PyShRef kwargs = PyShRef::steal(PyDict_New());
    PyShRef bytes = PyShRef::steal(PyBytes_FromStringAndSize(static_cast<const char*>(bytes16), 16));
    // All three objects are checked before PyDict_SetItem uses them; any null returns with the
    // exception its creator set.
    if (!args || !kwargs || !bytes || PyDict_SetItem(kwargs.get(), PyWrpIdUuid_BytesLe, bytes.get()) != 0) {
        return nullptr;
    }
    return PyObject_Call(uuid_type.get(), args.get(), kwargs.get());
}

}  // extern "C"
