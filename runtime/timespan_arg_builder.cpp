// TimeSpan tick counts from and to Python timedelta objects.
#include "runtime/timespan_arg_builder.h"

#include <datetime.h>

#include "runtime/py_variant.h"

namespace {

// The TimeSpan range, +-9223372036854775807 ticks, in whole seconds and the microseconds
// that the last of those seconds may add.
constexpr int64_t kMaxSeconds = 922337203685;
constexpr int64_t kMaxLastMicroseconds = 477580;
constexpr int64_t kMicrosecondsPerDay = 86400000000;

bool import_api() { return PyShDateTime_IMPORT_UNIT(); }

}  // namespace

// Beyond the whole-second bound is always an overflow and strictly inside it never is; only at
// exactly plus or minus kMaxSeconds do the microseconds decide.
bool TimeSpanArgBuilder::is_overflow(int64_t s, int64_t us) noexcept {
    if (s > kMaxSeconds || s < -kMaxSeconds) {
        return true;
    }
    if (s > -kMaxSeconds && s < kMaxSeconds) {
        return false;
    }
    return us > kMaxLastMicroseconds || us < -kMaxLastMicroseconds;
}

// A negative timedelta keeps seconds and microseconds non-negative; moving one day into them gives
// all three fields the sign of the value, so is_overflow sees the true whole seconds at the
// negative bound. timedelta(microseconds=-1) is days -1, 86399 s, 999999 us and becomes 0, 0, -1.
void TimeSpanArgBuilder::normalize() noexcept {
    days += 1;
    int64_t total = int64_t(seconds) * 1000000 + microseconds - kMicrosecondsPerDay;
    seconds = static_cast<int32_t>(total / 1000000);
    microseconds = static_cast<int32_t>(total % 1000000);
}

bool TimeSpanArgBuilder::to_ticks(int64_t& out) noexcept {
    if (days < 0) {
        normalize();
    }
    int64_t s = int64_t(days) * 86400 + seconds;
    if (is_overflow(s, microseconds)) {
        return false;
    }
    // A tick is 100 ns, ten per microsecond, so the -1 us above gives -10 ticks; on overflow out
    // is left untouched.
    out = (s * 1000000 + microseconds) * 10;
    return true;
}

void TimeSpanArgBuilder::from_ticks(int64_t ticks) noexcept {
    // Division truncates toward zero, so negative ticks give days, seconds and microseconds that
    // are all zero or negative, which PyDelta_FromDSU normalizes. Ticks below a microsecond are
    // dropped: 15 and -15 give 1 and -1 us.
    int64_t d = ticks / 864000000000;
    int64_t whole_seconds = ticks / 10000000;
    days = static_cast<int32_t>(d);
    seconds = static_cast<int32_t>(whole_seconds - d * 86400);
    microseconds = static_cast<int32_t>(ticks / 10 - whole_seconds * 1000000);
}

extern "C" int fn_conv_py_datetimedelta_to_clr_timespan_value(PyObject* obj, int64_t* out) {
    if (!import_api()) {
        return 0;
    }
    // The row is called for values classified as timedeltas; the test keeps the field
    // reads below safe for anything else.
    if (!PyDelta_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "can't build TimeSpan from '%s'", Py_TYPE(obj)->tp_name);
        return 0;
    }
    TimeSpanArgBuilder builder;
    copy_py_datetimedelta(obj, builder);
    if (!builder.to_ticks(*out)) {
        PyErr_SetString(PyExc_OverflowError, "value too large or too small for .Net TimeSpan");
        return 0;
    }
    return 1;
}

extern "C" int fn_conv_py_datetimedelta_to_clr_timespan(PyObject* obj, int64_t* out) {
    return fn_conv_py_datetimedelta_to_clr_timespan_value(obj, out);
}

extern "C" PyObject* fn_conv_clr_timespan_to_py_datetimedelta(int64_t ticks) {
    if (!import_api()) {
        return nullptr;
    }
    TimeSpanArgBuilder builder(ticks);
    return PyDelta_FromDSU(builder.days, builder.seconds, builder.microseconds);
}
