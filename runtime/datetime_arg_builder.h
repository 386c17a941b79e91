// Managed DateTime and DateTimeOffset values and their conversion from and to Python
// datetime, date and time objects.
//
// A DateTime word is an int64: bits 0-61 the count of 100-nanosecond ticks since
// 0001-01-01 00:00:00 (proleptic Gregorian), at most 3155378975999999999; bits 62-63 the
// kind (0 Unspecified, 1 Utc, 2 and 3 Local). Date and time values cross as a pair of
// int64: word 0 the DateTime word, word 1 an offset in ticks (for DateTimeOffset values
// and for Local DateTime values).
//
// Every conversion imports the interpreter's datetime C API first (PyShDateTime_ImportAPI)
// and ends with the import error when that fails.
#pragma once

#include <Python.h>

#include <cstdint>

#include "runtime/timespan_arg_builder.h"

constexpr int64_t kPyShTicksPerMicrosecond = 10;
constexpr int64_t kPyShTicksPerSecond = 10000000;
constexpr int64_t kPyShTicksPerMinute = 600000000;
constexpr int64_t kPyShTicksPerHour = 36000000000;
constexpr int64_t kPyShTicksPerDay = 864000000000;
constexpr int64_t kPyShMaxDateTimeTicks = 3155378975999999999;  // 9999-12-31 23:59:59.9999999

// The calendar arithmetic between broken-down date and time fields and tick counts.
class DateTimeArgBuilder {
public:
    int32_t kind = 0;
    int32_t year = 1;
    int32_t month = 1;
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t microsecond = 0;

    static const int32_t m_days_to_month365[13];
    static const int32_t m_days_to_month366[13];

    DateTimeArgBuilder() noexcept = default;
    explicit DateTimeArgBuilder(int64_t word) noexcept { from_ticks(word); }

    bool is_leap_year() const noexcept;
    // Wall-clock ticks without the kind; false (out untouched) for a date out of range.
    bool to_ticks_non_kind(int64_t& out) const noexcept;
    // ORs the kind into bits 62 and 63.
    void add_shift(int64_t& ticks) const noexcept;
    // to_ticks_non_kind, then add_shift.
    bool to_ticks(int64_t& out) const noexcept;
    // The UTC ticks (with the kind) of this wall-clock time at the given offset; false when
    // the date or the UTC instant is out of range.
    bool to_utc_ticks(int64_t offset, int64_t& out) const noexcept;
    // The UTC time of day (with the kind) of this wall-clock time of day at the given
    // offset; the date fields are not used. Never fails.
    void to_time_ticks(int64_t offset, int64_t& out) const noexcept;
    // All fields from a DateTime word (the last 100-nanosecond digit is dropped).
    void from_ticks(int64_t word) noexcept;
};

// Field readers (the objects must be of the named kind).
void copy_py_date(PyObject* date, DateTimeArgBuilder& builder);          // year, month, day
void copy_py_time(PyObject* time, DateTimeArgBuilder& builder);          // hour .. microsecond
void copy_py_datetime(PyObject* datetime, DateTimeArgBuilder& builder);  // all seven

// The UTC offset of an aware datetime or time.
struct PyShUtcOffset {
    bool error;       // an exception is pending
    bool has_offset;  // false for a naive value (tzinfo None, or utcoffset() None)
    int64_t ticks;    // the offset when has_offset
};
// tzinfo None -> no offset; else obj.utcoffset(): None -> no offset; a timedelta -> its
// ticks (OverflowError "value too large or too small utc offset" beyond the TimeSpan
// range); anything else -> TypeError "instance utcoffset() return wrong value".
PyShUtcOffset get_utc_offset(PyObject* obj);

// New datetime of the builder's fields with the given tzinfo (null for a naive one), or
// null with an exception.
PyObject* create_py_datetime_from_zone(const DateTimeArgBuilder& builder, PyObject* tz);
// The same with tz = datetime.timezone(timedelta(offset ticks)).
PyObject* create_py_datetime_from_tz_ticks(const DateTimeArgBuilder& builder, int64_t offset);

extern "C" {

// ---- Read rows (Python -> managed). words: two int64 (DateTime word, offset ticks) ----

// Body of read row 7: datetime -> words. 1 DateTime (word 0 the wall-clock ticks, kind 0,
// for a naive datetime); 2 DateTimeOffset (word 0 the same wall-clock ticks, kind 0, and
// word 1 the offset, for an aware one); 0 with an exception: OverflowError "value too
// large or too small for .Net DateTime" / "... for .Net DateTimeOffSet", the offset errors
// of get_utc_offset, TypeError "can't build DateTime from '%s'" for a non-datetime.
int fn_conv_py_datetime_to_clr_vers_datetime(PyObject* obj, int64_t* words);
// Body of read row 8: date -> word 0 (midnight, kind 0); 1, or 0 with an exception.
int fn_conv_py_date_to_clr_datetime(PyObject* obj, int64_t* out);
// Body of read row 9: time -> words, the time of day on 0001-01-01; 1 naive, 2 aware
// (word 1 the offset), 0 with an exception.
int fn_conv_py_time_to_clr_vers_datetime(PyObject* obj, int64_t* words);

// ---- "O&" converters (not used by the rows) ----

// datetime, date or time (tested in that order), else TypeError "can't build DateTime
// from '%s'" -> one DateTime word.
int fn_conv_py_datetime_to_clr_datetime(PyObject* obj, int64_t* out);
// datetime: naive -> kind 0 wall-clock ticks; aware -> kind 1 UTC ticks. OverflowError
// "value too large or too small for .Net DateTime" out of range.
int fn_conv_py_datetime_ex_to_clr_datetime(PyObject* obj, int64_t* out);
// time: naive -> kind 0 time of day; aware -> kind 1 UTC time of day.
int fn_conv_py_time_to_clr_datetime(PyObject* obj, int64_t* out);
// datetime or time, else TypeError "can't build DateTime from '%s'" -> words.
int fn_conv_py_datetime_to_clr_datetimeoffset(PyObject* obj, int64_t* words);
// Aware datetime (else ValueError "The tzinfo property of a given datetime should not be
// None") -> word 0 wall-clock ticks (kind 0), word 1 the offset.
int fn_conv_py_datetime_ex_to_clr_datetimeoffset(PyObject* obj, int64_t* words);
// Aware time (else ValueError "The tzinfo property of a given time should not be None")
// -> word 0 time of day, word 1 the offset.
int fn_conv_py_time_to_clr_datetimeoffset(PyObject* obj, int64_t* words);

// ---- Write rows (managed -> Python): new reference, or null with an exception ----

// Write row 9: kind 0 naive; kind 1 tzinfo datetime.timezone.utc; kind 2 or 3 a fixed
// timezone of word 1.
PyObject* fn_conv_clr_datetime_to_py_datetime(const int64_t* words);
// Write row 10: word 0 (kind ignored) with tzinfo timezone(word 1).
PyObject* fn_conv_clr_datetimeoffset_to_py_datetime(const int64_t* words);
// Body of write row 12: datetime.timezone(timedelta(offset)) for length -1, else
// datetime.timezone(timedelta(offset), name of `length` UTF-16 code units).
PyObject* fn_conv_clr_timezone_to_py_timezone(const char16_t* name, int32_t length, int64_t offset);

}  // extern "C"
