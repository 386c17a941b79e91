// Read, write and buffer rows of the value callback tables.
#include "runtime/py_value_callbacks.h"

#include <cstring>

#include "runtime/datetime_arg_builder.h"
#include "runtime/decimal_arg_in_builder.h"
#include "runtime/decimal_arg_out_builder.h"
#include "runtime/timespan_arg_builder.h"

// Row 1 reports this size and row 2 zeroes exactly this many bytes of managed memory, so the build
// stops here on an interpreter whose Py_buffer has another size instead of letting the two sides
// disagree about the record.
static_assert(sizeof(Py_buffer) == 80, "the buffer rows hand out an 80-byte Py_buffer");

extern "C" {

// ---------------------------------------------------------------------------------------
// Read rows
// ---------------------------------------------------------------------------------------

int32_t fn_read_py_string(PyObject* value, PyStringArg* out) noexcept {
    return fn_conv_py_string_to_clr_string_value(value, out);
}

bool fn_read_py_bool(PyObject* value) noexcept {
    // -1 (the test raised) is non-zero as well: it reads as true with the error pending.
    return PyObject_IsTrue(value) != 0;
}

// Tries the narrowest form first and answers which one held the value. 7 gives 1; 5000000000 gives
// 2; 2**64-1 fails both signed steps and gives 3 with -1 stored. A value that no step can convert
// ends in the TypeError below.
int32_t fn_read_py_vers_long(PyObject* value, int64_t* out) noexcept {
    long small = PyLong_AsLong(value);
    // A return of -1 is a real value unless an error is set, so only the pair counts as a failure;
    // each later step uses the same test.
    if (!(small == -1 && PyErr_Occurred())) {
        // Where long has 64 bits, values past int32 convert without error; this range test sends
        // them on to the 64-bit step with nothing raised.
        if (small >= INT32_MIN && small <= INT32_MAX) {
            *out = small;
            return 1;
        }
    }
    // Clears the error of the first step, if any, so the next conversion starts with no pending
    // exception.
    PyErr_Clear();
    long long wide = PyLong_AsLongLong(value);
    if (!(wide == -1 && PyErr_Occurred())) {
        *out = wide;
        return 2;
    }
    PyErr_Clear();
    // Reached only for values that do not fit in int64: 2**63 stores -9223372036854775808, and the
    // 3 tells the managed side to read the bits as unsigned.
    unsigned long long bits = PyLong_AsUnsignedLongLong(value);
    if (!(bits == static_cast<unsigned long long>(-1) && PyErr_Occurred())) {
        *out = static_cast<int64_t>(bits);
        return 3;
    }
    // The last step's error is dropped and replaced, so out-of-range numbers such as 2**64 or
    // -2**63-1 report this TypeError rather than an OverflowError.
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "can't build integer value from '%s'", Py_TYPE(value)->tp_name);
    return 0;
}

int32_t fn_read_py_double(PyObject* value, double* out) noexcept {
    double d = PyFloat_AsDouble(value);
    // As in the int row, -1.0 is a failure only with a pending error; on failure *out keeps
    // whatever it held.
    if (d == -1.0 && PyErr_Occurred()) {
        return 0;
    }
    *out = d;
    return 1;
}

int32_t fn_read_py_decimal(PyObject* value, uint32_t* words) noexcept {
    return fn_conv_py_decimal_to_clr_decimal(value, words);
}

int32_t fn_read_py_decimal_tuple(PyObject* value, uint32_t* words) noexcept {
    return fn_conv_py_decimal_tuple_to_clr_decimal(value, words);
}

int32_t fn_read_py_vers_datetime(PyObject* value, int64_t* words) noexcept {
    return fn_conv_py_datetime_to_clr_vers_datetime(value, words);
}

int32_t fn_read_py_vers_date(PyObject* value, int64_t* out) noexcept {
    return fn_conv_py_date_to_clr_datetime(value, out);
}

int32_t fn_read_py_vers_time(PyObject* value, int64_t* words) noexcept {
    return fn_conv_py_time_to_clr_vers_datetime(value, words);
}

int32_t fn_read_py_datetimedelta(PyObject* value, int64_t* out) noexcept {
    return fn_conv_py_datetimedelta_to_clr_timespan_value(value, out);
}

// There is no return code, so the managed side learns of a failure only through the pending
// exception.
void fn_read_py_guid(PyObject* value, uint8_t* out) noexcept { fn_conv_py_uuid_to_clr_guid_value(value, out); }

// ---------------------------------------------------------------------------------------
// Write rows
// ---------------------------------------------------------------------------------------

PyObject* fn_write_py_bool(uint8_t value) noexcept {
    // Taken as a byte, not a C++ bool: the managed side may pass any non-zero byte.
    return PyBool_FromLong(value != 0 ? 1 : 0);
}

PyObject* fn_write_py_long(int32_t value) noexcept { return PyLong_FromLong(value); }

// unsigned long has at least 32 bits, so every uint32 converts without loss.
PyObject* fn_write_py_ulong(uint32_t value) noexcept { return PyLong_FromUnsignedLong(value); }

PyObject* fn_write_py_longlong(int64_t value) noexcept { return PyLong_FromLongLong(value); }

PyObject* fn_write_py_ulonglong(uint64_t value) noexcept { return PyLong_FromUnsignedLongLong(value); }

PyObject* fn_write_py_double(double value) noexcept { return PyFloat_FromDouble(value); }

PyObject* fn_write_py_decimal(const uint32_t* words) noexcept { return fn_conv_clr_decimal_to_py_decimal(words); }

PyObject* fn_write_py_date_time(const int64_t* words) noexcept { return fn_conv_clr_datetime_to_py_datetime(words); }

PyObject* fn_write_py_date_time_offset(const int64_t* words) noexcept {
    return fn_conv_clr_datetimeoffset_to_py_datetime(words);
}

PyObject* fn_write_py_datetimedelta(int64_t ticks) noexcept { return fn_conv_clr_timespan_to_py_datetimedelta(ticks); }

PyObject* fn_write_py_timezone(const char16_t* name, int32_t length, int64_t offset) noexcept {
    return fn_conv_clr_timezone_to_py_timezone(name, length, offset);
}

PyObject* fn_write_py_guid(const uint8_t* bytes16) noexcept { return fn_conv_clr_guid_to_py_uuid(bytes16); }

PyObject* fn_write_py_char(uint16_t unit) noexcept { return fn_conv_clr_char_to_py_string(unit); }

// ---------------------------------------------------------------------------------------
// Buffer rows
// ---------------------------------------------------------------------------------------

int32_t fn_get_sizeof_py_byffer(void) noexcept { return static_cast<int32_t>(sizeof(Py_buffer)); }

// A zeroed Py_buffer has a null exporter, which row 4 relies on to treat a never-acquired view as
// nothing to release; null memory is ignored.
void fn_create_py_byffer(void* memory) noexcept {
    if (memory != nullptr) {
        std::memset(memory, 0, sizeof(Py_buffer));
    }
}

int32_t fn_read_py_buffer_view(PyObject* value, Py_buffer* view, PyBytesArg* out) noexcept {
    // A record left over from an earlier use must not claim a buffer this call did not
    // acquire.
    out->acquired = 0;
    // -1 and null mark that no bytes were read, so if the read fails before filling the record,
    // the record does not describe stale data.
    out->length = -1;
    out->data = nullptr;
    return fn_read_py_buffer(value, view, out);
}

void fn_release_py_buffer(Py_buffer* view) noexcept {
    // A zeroed view that was never acquired has no exporter, so releasing it does nothing.
    if (view != nullptr) {
        // Only the reference to the exporter is given up; the Py_buffer memory itself stays the
        // managed side's to reuse or free.
        PyBuffer_Release(view);
    }
}

}  // extern "C"
