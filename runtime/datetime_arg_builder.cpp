// Date and time conversions between Python datetime objects and managed tick counts.
#include "runtime/datetime_arg_builder.h"

#include <datetime.h>

#include "runtime/py_base.h"
#include "runtime/py_essential.h"
#include "runtime/py_own.h"
#include "runtime/py_variant.h"

// Days before each month, 0-based: entry m is the day count before month m+1, and entry 12 is the
// length of the year. E.g. entry 2 is 59, so March 1 of a common year is day 59.
const int32_t DateTimeArgBuilder::m_days_to_month365[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
// The same table for leap years, one day more from March on.
const int32_t DateTimeArgBuilder::m_days_to_month366[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

namespace {

// Days in a Gregorian 400-year cycle: 400 * 365 + 97 leap days.
constexpr int64_t kDaysPer400Years = 146097;
// A century with 24 leap days, because its hundredth year is not a leap year.
constexpr int64_t kDaysPer100Years = 36524;
constexpr int64_t kDaysPer4Years = 1461;
constexpr int64_t kDaysPerYear = 365;
// The two top bits (62 and 63) of a 64-bit word carry the kind; the mask keeps the low 62 bits,
// which hold the tick count.
constexpr int kKindShift = 62;
constexpr int64_t kTicksMask = (int64_t(1) << kKindShift) - 1;

const char kDateTimeRange[] = "value too large or too small for .Net DateTime";
const char kDateTimeOffsetRange[] = "value too large or too small for .Net DateTimeOffSet";

// Imports the shared C API pointer and makes it this unit's own PyDateTimeAPI, which the
// header's check and constructor macros use.
bool import_api() { return PyShDateTime_IMPORT_UNIT(); }

// Returns 0, the failure result of the int converters, after a TypeError naming the Python type,
// e.g. can't build DateTime from 'int'.
int refuse(const char* what, PyObject* obj) {
    PyErr_Format(PyExc_TypeError, "can't build %s from '%s'", what, Py_TYPE(obj)->tp_name);
    return 0;
}

int overflow(const char* message) {
    PyErr_SetString(PyExc_OverflowError, message);
    return 0;
}

// New timedelta of a tick count, or null with an exception.
PyObject* delta_from_ticks(int64_t ticks) {
    TimeSpanArgBuilder span(ticks);
    return PyDelta_FromDSU(span.days, span.seconds, span.microseconds);
}

// New datetime.timezone(delta) or timezone(delta, name) (name may be null), or null.
PyObject* timezone_from_ticks(int64_t offset, PyObject* name) {
    // A null name ends the argument list right after the delta, so the call becomes
    // timezone(delta).
    PyShRef timezone = PyShRef::steal(PyShImport_ImportType("datetime", PyWrpIdTypeName_TimeZone));
    if (!timezone) {
        return nullptr;
    }
    PyShRef delta = PyShRef::steal(delta_from_ticks(offset));
    if (!delta) {
        return nullptr;
    }
    return PyObject_CallFunctionObjArgs(timezone.get(), delta.get(), name, nullptr);
}

// Common part of read rows 7 and 9: the builder holds the wall-clock fields (kind 0).
int to_vers_words(PyObject* obj, const DateTimeArgBuilder& builder, int64_t* words) {
    // Returns the number of words written: 1 for a naive value (ticks only, words[1] left
    // untouched), 2 when aware (ticks, then offset ticks), or 0 with an exception set.
    PyShUtcOffset offset = get_utc_offset(obj);
    if (offset.error) {
        return 0;
    }
    int64_t ticks = 0;
    if (!builder.to_ticks(ticks)) {
        // Only a datetime can be out of range; a time lies on 0001-01-01.
        return overflow(offset.has_offset ? kDateTimeOffsetRange : kDateTimeRange);
    }
    words[0] = ticks;
    if (!offset.has_offset) {
        return 1;
    }
    words[1] = offset.ticks;
    return 2;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// DateTimeArgBuilder
// ---------------------------------------------------------------------------------------

bool DateTimeArgBuilder::is_leap_year() const noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool DateTimeArgBuilder::to_ticks_non_kind(int64_t& out) const noexcept {
    // Valid years are 1..9999 and valid months 1..12. The day is checked against the month's
    // length, taken as the difference of two table entries; e.g. February of a leap year gives 60
    // - 31 = 29.
    if (year < 1 || year > 9999 || month < 1 || month > 12) {
        return false;
    }
    const int32_t* table = is_leap_year() ? m_days_to_month366 : m_days_to_month365;
    if (day < 1 || day > table[month] - table[month - 1]) {
        return false;
    }
    int64_t y = year - 1;
    // Days since 0001-01-01. E.g. 2000-03-01: y = 1999, so 729635 + 499 - 19 + 4 = 730119, plus 60
    // for a leap-year March, giving 730179.
    int64_t days = 365 * y + y / 4 - y / 100 + y / 400 + table[month - 1] + day - 1;
    // A leap second (60) is folded to 59 so the value stays within the minute.
    int64_t sec = second == 60 ? 59 : second;
    int64_t ticks = days * kPyShTicksPerDay + hour * kPyShTicksPerHour + minute * kPyShTicksPerMinute +
                    sec * kPyShTicksPerSecond + microsecond * kPyShTicksPerMicrosecond;
    if (ticks < 0 || ticks > kPyShMaxDateTimeTicks) {
        return false;
    }
    out = ticks;
    return true;
}

void DateTimeArgBuilder::add_shift(int64_t& ticks) const noexcept {
    // The kind goes through unsigned arithmetic because shifting into bit 63 of a signed value is
    // not allowed; kind & 3 keeps only two bits. E.g. kind 1 sets bit 62.
    ticks = static_cast<int64_t>(static_cast<uint64_t>(ticks) | (static_cast<uint64_t>(kind & 3) << kKindShift));
}

bool DateTimeArgBuilder::to_ticks(int64_t& out) const noexcept {
    int64_t ticks = 0;
    if (!to_ticks_non_kind(ticks)) {
        return false;
    }
    add_shift(ticks);
    out = ticks;
    return true;
}

bool DateTimeArgBuilder::to_utc_ticks(int64_t offset, int64_t& out) const noexcept {
    int64_t ticks = 0;
    if (!to_ticks_non_kind(ticks)) {
        return false;
    }
    // An offset may be as large as a TimeSpan (a utcoffset() override); the subtraction
    // must not overflow before the range test.
    int64_t utc = 0;
    // Local time minus the offset gives UTC: 12:00 at +02:00 becomes 10:00. An overflowing
    // subtraction, or a result outside 0..max, fails.
    if (__builtin_sub_overflow(ticks, offset, &utc) || utc < 0 || utc > kPyShMaxDateTimeTicks) {
        return false;
    }
    add_shift(utc);
    out = utc;
    return true;
}

void DateTimeArgBuilder::to_time_ticks(int64_t offset, int64_t& out) const noexcept {
    int64_t ticks = hour * kPyShTicksPerHour + minute * kPyShTicksPerMinute +
                    int64_t(second == 60 ? 59 : second) * kPyShTicksPerSecond + microsecond * kPyShTicksPerMicrosecond;
    // In C++ the remainder takes the sign of offset and is smaller than a day in magnitude, so
    // adding one day first keeps the sum non-negative before the final modulo.
    int64_t r = offset % kPyShTicksPerDay;  // sign of offset
    // The result wraps onto day 0. E.g. 01:00 at +02:00 gives (1h + 24h - 2h) mod 24h = 23h, and
    // 22:00 at -03:00 gives 49h mod 24h = 01:00.
    int64_t utc = (ticks + kPyShTicksPerDay - r) % kPyShTicksPerDay;
    add_shift(utc);
    out = utc;
}

void DateTimeArgBuilder::from_ticks(int64_t word) noexcept {
    // The kind comes from bits 62 and 63; t keeps only the ticks.
    kind = static_cast<int32_t>((static_cast<uint64_t>(word) >> kKindShift) & 3);
    int64_t t = word & kTicksMask;

    // n starts as the day count since 0001-01-01 and is reduced cycle by cycle.
    int64_t n = t / kPyShTicksPerDay;
    int64_t y400 = n / kDaysPer400Years;
    n -= y400 * kDaysPer400Years;
    int64_t y100 = n / kDaysPer100Years;
    // Happens only when n is 146096, the day after four full centuries, i.e. Dec 31 of the cycle's
    // leap 400th year; the clamp keeps it in the fourth century.
    if (y100 == 4) {  // the last day of the 400-year cycle
        y100 = 3;
    }
    n -= y100 * kDaysPer100Years;
    int64_t y4 = n / kDaysPer4Years;
    n -= y4 * kDaysPer4Years;
    int64_t y1 = n / kDaysPerYear;
    // Happens only when n is 1460 within a 4-year block, the 366th day of its fourth (leap) year.
    if (y1 == 4) {  // the last day of a leap year
        y1 = 3;
    }
    n -= y1 * kDaysPerYear;
    // E.g. n = 730119 gives y400 = 4, y100 = 3, y4 = 24 and y1 = 3, with 0 left, so the year is
    // 2000 and the date is January 1.
    year = static_cast<int32_t>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    const int32_t* table = is_leap_year() ? m_days_to_month366 : m_days_to_month365;
    int32_t m = 1;
    // Stops at the first month whose cumulative entry exceeds n; e.g. n = 59 in a leap year stops
    // at m = 2, giving day 59 - 31 + 1 = 29 (Feb 29).
    while (m < 12 && n >= table[m]) {
        ++m;
    }
    month = m;
    day = static_cast<int32_t>(n - table[m - 1] + 1);

    // The time fields come from the full tick count, each reduced modulo its unit.
    hour = static_cast<int32_t>((t / kPyShTicksPerHour) % 24);
    minute = static_cast<int32_t>((t / kPyShTicksPerMinute) % 60);
    second = static_cast<int32_t>((t / kPyShTicksPerSecond) % 60);
    microsecond = static_cast<int32_t>((t / kPyShTicksPerMicrosecond) % 1000000);
}

// ---------------------------------------------------------------------------------------
// Field readers, offsets and aware datetimes
// ---------------------------------------------------------------------------------------

void copy_py_date(PyObject* date, DateTimeArgBuilder& builder) {
    // The GET macros do not check the type, so callers must already have checked that the object
    // is a date or datetime.
    builder.year = PyDateTime_GET_YEAR(date);
    builder.month = PyDateTime_GET_MONTH(date);
    builder.day = PyDateTime_GET_DAY(date);
}

void copy_py_time(PyObject* time, DateTimeArgBuilder& builder) {
    builder.hour = PyDateTime_TIME_GET_HOUR(time);
    builder.minute = PyDateTime_TIME_GET_MINUTE(time);
    builder.second = PyDateTime_TIME_GET_SECOND(time);
    builder.microsecond = PyDateTime_TIME_GET_MICROSECOND(time);
}

void copy_py_datetime(PyObject* datetime, DateTimeArgBuilder& builder) {
    copy_py_date(datetime, builder);
    builder.hour = PyDateTime_DATE_GET_HOUR(datetime);
    builder.minute = PyDateTime_DATE_GET_MINUTE(datetime);
    builder.second = PyDateTime_DATE_GET_SECOND(datetime);
    builder.microsecond = PyDateTime_DATE_GET_MICROSECOND(datetime);
}

void copy_py_datetimedelta(PyObject* delta, TimeSpanArgBuilder& builder) {
    builder.days = PyDateTime_DELTA_GET_DAYS(delta);
    builder.seconds = PyDateTime_DELTA_GET_SECONDS(delta);
    builder.microseconds = PyDateTime_DELTA_GET_MICROSECONDS(delta);
}

PyShUtcOffset get_utc_offset(PyObject* obj) {
    PyShUtcOffset result{true, false, 0};
    bool naive;
    {
        // error starts as true, so every early return reports a failure with the exception Python
        // raised; only the successful paths clear it.
        PyShRef tzinfo = PyShRef::steal(PyObject_GetAttr(obj, PyWrpIdDateTime_Tzinfo));
        if (!tzinfo) {
            return result;
        }
        naive = tzinfo.get() == Py_None;
    }
    // A None tzinfo is naive, and utcoffset() is never called.
    if (naive) {
        result.error = false;
        return result;
    }
    PyShRef owned_delta = PyShRef::steal(PyObject_CallMethodObjArgs(obj, PyWrpIdDateTime_UtcOffset, nullptr));
    PyObject* delta = owned_delta.get();
    if (delta == nullptr) {
        return result;
    }
    // utcoffset() returning None also counts as naive.
    if (delta == Py_None) {
        result.error = false;
    } else if (import_api() && PyDelta_Check(delta)) {
        TimeSpanArgBuilder span;
        copy_py_datetimedelta(delta, span);
        if (span.to_ticks(result.ticks)) {
            result.error = false;
            result.has_offset = true;
        } else {
            PyErr_SetString(PyExc_OverflowError, "value too large or too small utc offset");
        }
    } else if (!PyErr_Occurred()) {
        PyErr_SetString(PyExc_TypeError, "instance utcoffset() return wrong value");
    }
    return result;
}

PyObject* create_py_datetime_from_zone(const DateTimeArgBuilder& builder, PyObject* tz) {
    if (!import_api()) {
        return nullptr;
    }
    // A null tz builds a naive datetime; passing DateTimeType makes the result a plain datetime.
    return PyDateTimeAPI->DateTime_FromDateAndTime(builder.year, builder.month, builder.day, builder.hour,
                                                   builder.minute, builder.second, builder.microsecond,
                                                   tz == nullptr ? Py_None : tz, PyDateTimeAPI->DateTimeType);
}

PyObject* create_py_datetime_from_tz_ticks(const DateTimeArgBuilder& builder, int64_t offset) {
    if (!import_api()) {
        return nullptr;
    }
    PyShRef tz = PyShRef::steal(timezone_from_ticks(offset, nullptr));
    if (!tz) {
        return nullptr;
    }
    return create_py_datetime_from_zone(builder, tz.get());
}

// ---------------------------------------------------------------------------------------
// Python -> managed
// ---------------------------------------------------------------------------------------

extern "C" int fn_conv_py_datetime_to_clr_vers_datetime(PyObject* obj, int64_t* words) {
    if (!import_api()) {
        return 0;
    }
    if (!PyDateTime_Check(obj)) {
        return refuse("DateTime", obj);
    }
    DateTimeArgBuilder builder;
    copy_py_datetime(obj, builder);
    return to_vers_words(obj, builder, words);
}

extern "C" int fn_conv_py_date_to_clr_datetime(PyObject* obj, int64_t* out) {
    if (!import_api()) {
        return 0;
    }
    if (!PyDate_Check(obj)) {
        return refuse("DateTime", obj);
    }
    DateTimeArgBuilder builder;
    copy_py_date(obj, builder);
    if (!builder.to_ticks(*out)) {
        return overflow(kDateTimeRange);
    }
    return 1;
}

extern "C" int fn_conv_py_time_to_clr_vers_datetime(PyObject* obj, int64_t* words) {
    if (!import_api()) {
        return 0;
    }
    if (!PyTime_Check(obj)) {
        return refuse("DateTime", obj);
    }
    DateTimeArgBuilder builder;
    copy_py_time(obj, builder);
    return to_vers_words(obj, builder, words);
}

extern "C" int fn_conv_py_datetime_ex_to_clr_datetime(PyObject* obj, int64_t* out) {
    if (!import_api()) {
        return 0;
    }
    if (!PyDateTime_Check(obj)) {
        return refuse("DateTime", obj);
    }
    PyShUtcOffset offset = get_utc_offset(obj);
    if (offset.error) {
        return 0;
    }
    DateTimeArgBuilder builder;
    copy_py_datetime(obj, builder);
    bool ok;
    // An aware datetime is stored as UTC with kind 1, e.g. 12:00+02:00 becomes 10:00 UTC; a naive
    // one keeps its wall-clock value and the builder's own kind.
    if (offset.has_offset) {
        builder.kind = 1;
        ok = builder.to_utc_ticks(offset.ticks, *out);
    } else {
        ok = builder.to_ticks(*out);
    }
    return ok ? 1 : overflow(kDateTimeRange);
}

extern "C" int fn_conv_py_time_to_clr_datetime(PyObject* obj, int64_t* out) {
    if (!import_api()) {
        return 0;
    }
    if (!PyTime_Check(obj)) {
        return refuse("DateTime", obj);
    }
    PyShUtcOffset offset = get_utc_offset(obj);
    if (offset.error) {
        return 0;
    }
    DateTimeArgBuilder builder;
    copy_py_time(obj, builder);
    // An aware time always converts, since the result wraps within one day, so this path never
    // overflows.
    if (offset.has_offset) {
        builder.kind = 1;
        builder.to_time_ticks(offset.ticks, *out);
        return 1;
    }
    return builder.to_ticks(*out) ? 1 : overflow(kDateTimeRange);
}

extern "C" int fn_conv_py_datetime_to_clr_datetime(PyObject* obj, int64_t* out) {
    if (!import_api()) {
        return 0;
    }
    // datetime is a subclass of date, so this test must come first; otherwise a datetime would
    // take the date path and lose its time and offset.
    if (PyDateTime_Check(obj)) {
        return fn_conv_py_datetime_ex_to_clr_datetime(obj, out);
    }
    if (PyDate_Check(obj)) {
        return fn_conv_py_date_to_clr_datetime(obj, out);
    }
    if (PyTime_Check(obj)) {
        return fn_conv_py_time_to_clr_datetime(obj, out);
    }
    return refuse("DateTime", obj);
}

extern "C" int fn_conv_py_datetime_ex_to_clr_datetimeoffset(PyObject* obj, int64_t* words) {
    if (!import_api()) {
        return 0;
    }
    if (!PyDateTime_Check(obj)) {
        return refuse("DateTime", obj);
    }
    PyShUtcOffset offset = get_utc_offset(obj);
    if (offset.error) {
        return 0;
    }
    // A DateTimeOffset needs an offset, so naive values are refused here instead of being treated
    // as local.
    if (!offset.has_offset) {
        PyErr_SetString(PyExc_ValueError, "The tzinfo property of a given datetime should not be None");
        return 0;
    }
    DateTimeArgBuilder builder;
    copy_py_datetime(obj, builder);
    // words[0] holds the wall-clock ticks, not UTC, and words[1] the offset; the result is 1 even
    // though two words are written.
    if (!builder.to_ticks(words[0])) {
        return overflow(kDateTimeRange);
    }
    words[1] = offset.ticks;
    return 1;
}

extern "C" int fn_conv_py_time_to_clr_datetimeoffset(PyObject* obj, int64_t* words) {
    if (!import_api()) {
        return 0;
    }
    if (!PyTime_Check(obj)) {
        return refuse("DateTime", obj);
    }
    PyShUtcOffset offset = get_utc_offset(obj);
    if (offset.error) {
        return 0;
    }
    if (!offset.has_offset) {
        PyErr_SetString(PyExc_ValueError, "The tzinfo property of a given time should not be None");
        return 0;
    }
    DateTimeArgBuilder builder;
    copy_py_time(obj, builder);
    if (!builder.to_ticks(words[0])) {
        return overflow(kDateTimeRange);
    }
    words[1] = offset.ticks;
    return 1;
}

extern "C" int fn_conv_py_datetime_to_clr_datetimeoffset(PyObject* obj, int64_t* words) {
    if (!import_api()) {
        return 0;
    }
    // Plain date objects are refused here; only datetime and time carry a tzinfo.
    if (PyDateTime_Check(obj)) {
        return fn_conv_py_datetime_ex_to_clr_datetimeoffset(obj, words);
    }
    if (PyTime_Check(obj)) {
        return fn_conv_py_time_to_clr_datetimeoffset(obj, words);
    }
    return refuse("DateTime", obj);
}

// ---------------------------------------------------------------------------------------
// managed -> Python
// ---------------------------------------------------------------------------------------

extern "C" PyObject* fn_conv_clr_datetime_to_py_datetime(const int64_t* words) {
    if (!import_api()) {
        return nullptr;
    }
    // The kind decoded from the word chooses the result: 0 is naive, 1 is UTC, and any other value
    // takes words[1] as offset ticks, the only case that reads words[1].
    DateTimeArgBuilder builder(words[0]);
    if (builder.kind == 0) {
        return create_py_datetime_from_zone(builder, nullptr);
    }
    if (builder.kind == 1) {
        PyShRef utc;
        {
            // timezone.utc is looked up again on each call.
            PyShRef timezone = PyShRef::steal(PyShImport_ImportType("datetime", PyWrpIdTypeName_TimeZone));
            if (!timezone) {
                return nullptr;
            }
            utc = PyShRef::steal(PyObject_GetAttr(timezone.get(), PyWrpIdDateTime_Utc));
        }
        if (!utc) {
            return nullptr;
        }
        return create_py_datetime_from_zone(builder, utc.get());
    }
    return create_py_datetime_from_tz_ticks(builder, words[1]);
}

extern "C" PyObject* fn_conv_clr_datetimeoffset_to_py_datetime(const int64_t* words) {
    if (!import_api()) {
        return nullptr;
    }
    DateTimeArgBuilder builder(words[0]);
    // The wall-clock fields come from words[0] and the zone from the offset in words[1].
    return create_py_datetime_from_tz_ticks(builder, words[1]);
}

extern "C" PyObject* fn_conv_clr_timezone_to_py_timezone(const char16_t* name, int32_t length, int64_t offset) {
    if (!import_api()) {
        return nullptr;
    }
    // A length of -1 means no name, which builds timezone(delta).
    if (length == -1) {
        return timezone_from_ticks(offset, nullptr);
    }
    // Any other negative length, or a null name with characters, is refused.
    if (length < 0 || (name == nullptr && length > 0)) {
        PyErr_SetString(PyExc_ValueError, "invalid time zone name");
        return nullptr;
    }
    // A null name with length 0 uses this one-element buffer, so the converter still gets a
    // non-null pointer.
    static const char16_t empty[1] = {0};
    PyShRef text = PyShRef::steal(fn_conv_clr_string_to_py_string_value(name == nullptr ? empty : name, length));
    if (!text) {
        return nullptr;
    }
    return timezone_from_ticks(offset, text.get());
}
