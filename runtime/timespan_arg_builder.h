// Managed TimeSpan values (one signed int64 count of 100-nanosecond ticks) and their
// conversion from and to Python timedelta objects.
#pragma once

#include <Python.h>

#include <cstdint>

// The calendar-free arithmetic between a timedelta's (days, seconds, microseconds) triple
// and a TimeSpan tick count.
class TimeSpanArgBuilder {
public:
    int32_t days = 0;
    int32_t seconds = 0;
    int32_t microseconds = 0;

    TimeSpanArgBuilder() noexcept = default;
    explicit TimeSpanArgBuilder(int64_t ticks) noexcept { from_ticks(ticks); }

    // True when seconds and microseconds (of one sign) lie outside the managed TimeSpan
    // range of +-9223372036854775807 ticks.
    static bool is_overflow(int64_t seconds, int64_t microseconds) noexcept;
    // Makes a negative-days triple uniform in sign: days +1, then seconds and microseconds
    // both zero or negative.
    void normalize() noexcept;
    // The tick count (sub-microsecond digits are zero); false when out of range, `out`
    // untouched.
    bool to_ticks(int64_t& out) noexcept;
    // The triple of a tick count, each component truncated toward zero (so of the tick
    // count's sign); the sub-microsecond digit is dropped.
    void from_ticks(int64_t ticks) noexcept;
};

// Reads a timedelta's triple into the builder (the object must be a timedelta).
void copy_py_datetimedelta(PyObject* delta, TimeSpanArgBuilder& builder);

extern "C" {

// Read row 10: timedelta -> ticks. 1, or 0 with OverflowError "value too large or too
// small for .Net TimeSpan" (TypeError "can't build TimeSpan from '%s'" for an object that
// is not a timedelta).
int fn_conv_py_datetimedelta_to_clr_timespan_value(PyObject* obj, int64_t* out);
// "O&": timedelta or a subclass, else TypeError "can't build TimeSpan from '%s'".
int fn_conv_py_datetimedelta_to_clr_timespan(PyObject* obj, int64_t* out);

// Write row 11: ticks -> new timedelta, or null with an exception.
PyObject* fn_conv_clr_timespan_to_py_datetimedelta(int64_t ticks);

}  // extern "C"
