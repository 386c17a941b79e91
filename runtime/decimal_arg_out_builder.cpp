// Python Decimal and DecimalTuple -> managed decimal words.
#include "runtime/decimal_arg_out_builder.h"

#include <climits>
#include <cstring>

#include "runtime/py_base.h"
#include "runtime/py_own.h"
#include "runtime/ten_pow.h"

namespace {

// This is the largest scale the flags word allows; convert rounds away any exponent below -28.
constexpr int32_t kMaxScale = 28;
// 2^96 - 1 = 79228162514264337593543950335 has 29 digits, the most the mantissa can take.
constexpr int32_t kMaxDigits = 29;
// The largest mantissa divided by 100: 792281625142643375935439503 as hi, mid, lo.
constexpr uint32_t kEstimateHi = 42949672u;
constexpr uint32_t kEstimateMid = 4123168604u;
constexpr uint32_t kEstimateLo = 687194767u;
// Exponents are clamped to this magnitude: far beyond any that converts, and small enough
// that the digit-count arithmetic below cannot overflow.
constexpr int64_t kExponentClamp = int64_t(1) << 60;

const char kTooLarge[] = "value too large for .Net decimal";

int too_large() {
    PyErr_SetString(PyExc_OverflowError, kTooLarge);
    return 0;
}

// Digit i of the tuple: 0-9, or -1 with ValueError (the interpreter's own wording).
int digit_at(PyObject* digits, Py_ssize_t i) {
    // PyTuple_GET_ITEM does no checks, so digits must be a real tuple and i must lie within it;
    // every caller passes the result of PySequence_Tuple and an index below its size.
    PyObject* item = PyTuple_GET_ITEM(digits, i);
    if (PyLong_Check(item)) {
        long value = PyLong_AsLong(item);
        if (value >= 0 && value <= 9) {
            return static_cast<int>(value);
        }
        // An int too large for long raises OverflowError here; it is cleared so that the
        // ValueError below is the one reported.
        if (value == -1 && PyErr_Occurred()) {
            PyErr_Clear();
        }
    }
    PyErr_SetString(PyExc_ValueError, "coefficient must be a tuple of digits");
    return -1;
}

// The exponent as int64, clamped (an int beyond int64 reads as the clamp of its sign).
bool read_exponent(PyObject* exponent, int64_t& out) {
    int sign = 0;
    // On overflow the call returns -1 with sign set to +1 or -1 and no exception, so only -1 with
    // a pending error is a failure.
    long long value = PyLong_AsLongLongAndOverflow(exponent, &sign);
    if (value == -1 && PyErr_Occurred()) {
        return false;
    }
    if (sign != 0 || value > kExponentClamp || value < -kExponentClamp) {
        // An overflowing int takes the clamp of its overflow sign, and an in-range value beyond
        // the clamp takes that of its own sign: 2^62 becomes 2^60, and -2^62 becomes -2^60.
        out = (sign > 0 || (sign == 0 && value > 0)) ? kExponentClamp : -kExponentClamp;
    } else {
        out = value;
    }
    return true;
}

// The tuple conversion proper, on attributes already read.
int convert(DecimalArgOutBuilder& builder, int64_t e, int32_t sign, PyObject* digits) {
    Py_ssize_t total = PyTuple_GET_SIZE(digits);
    // Leading zeros carry no value (a Decimal never has them, a hand-made tuple may).
    Py_ssize_t first = 0;
    // The loop stops one digit short of the end, so at least one digit remains; (0, 0, 0) keeps a
    // single 0.
    while (total - first > 1) {
        int d = digit_at(digits, first);
        if (d < 0) {
            return 0;
        }
        if (d != 0) {
            break;
        }
        ++first;
    }
    int64_t n = total - first;
    // n + e is the number of digits before the decimal point, and more than 29 cannot fit. For (1,
    // 2, 3), e = 27 gives 30 digits and is refused, while e = 26 goes on. A single digit skips
    // this check: a zero stays zero whatever e is, and a non-zero digit overflows in
    // end_accept_decimal.
    if (n > 1 && e > kMaxDigits - n) {
        return too_large();
    }
    int32_t round_position = -1;
    if (e < -kMaxScale) {
        if (n < -kMaxScale - e) {  // the leading digit lies beyond the 29th decimal place
            // The rounding digit at 10^-29 is then zero, so nothing is fed and the result is zero.
            builder.begin_accept_decimal(sign, -kMaxScale, -1);
            return builder.end_accept_decimal() ? 1 : too_large();
        }
        // Only the digits down to 10^-28 are kept, and one more is fed as the rounding digit. For
        // (1, 2, 3, 4, 5) with e = -30, n becomes 3, round_position 4 and e -28, so 1234 is fed
        // and rounded to 123 at scale 28.
        n = n + e + kMaxScale;  // digits kept, 0 or more
        round_position = static_cast<int32_t>(n + 1);
        e = -kMaxScale;
    }
    int64_t count;
    int64_t exponent = e;
    if (n > kMaxDigits) {
        // exponent becomes the power of ten of the 29th digit, and a 30th digit is fed to round
        // on: 31 digits with e = -5 keep 29 at exponent -3.
        exponent = e + n - kMaxDigits;
        round_position = kMaxDigits + 1;
        count = kMaxDigits + 1;
    } else {
        // Without rounding, round_position is -1 and all n digits are fed. In the branch above it
        // is n + 1, and that extra digit exists because n was reduced there.
        count = round_position > n ? round_position : n;
    }
    // Digits past the ones fed only matter when the rounding digit is a 5.
    bool sticky = false;
    // The scan stops at the first non-zero digit, since one is enough.
    for (Py_ssize_t i = first + count; i < total && !sticky; ++i) {
        int d = digit_at(digits, i);
        if (d < 0) {
            return 0;
        }
        sticky = d != 0;
    }
    // The last group always ends at count, which equals round_position whenever rounding applies,
    // so the rounding falls on the final group.
    builder.begin_accept_decimal(sign, exponent, round_position, sticky);
    Py_ssize_t pos = first;
    Py_ssize_t end = first + count;
    while (pos < end) {
        // Groups of at most nine digits keep each value below 10^9, which fits the uint32
        // multiply-add; 30 digits go in as 9, 9, 9, 3.
        Py_ssize_t group_end = end - pos >= 9 ? pos + 9 : end;
        int64_t value = get_mantissa_group(digits, pos, group_end);
        if (value < 0) {
            return 0;
        }
        builder.accept_decimal_mantissa(static_cast<uint64_t>(value), static_cast<int32_t>(group_end - pos));
        pos = group_end;
    }
    return builder.end_accept_decimal() ? 1 : too_large();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// DecimalArgOutBuilder
// ---------------------------------------------------------------------------------------

DecimalArgOutBuilder::DecimalArgOutBuilder(uint32_t* words) noexcept
    : target(words), overflow(false), round_position(-1), exponent(0), sign(0), digit_count(0), sticky(false) {
    // The mantissa is built by multiply-add starting from zero, so the words must begin cleared.
    std::memset(target, 0, 4 * sizeof(uint32_t));
}

void DecimalArgOutBuilder::begin_accept_decimal(int32_t sign_, int64_t exponent_, int32_t round_position_,
                                                bool sticky_) noexcept {
    // Any non-zero sign counts as negative, so bit 31 of the flags gets exactly 0 or 1.
    sign = sign_ != 0 ? 1 : 0;
    exponent = exponent_;
    round_position = round_position_;
    sticky = sticky_;
}

bool DecimalArgOutBuilder::rounds_up(uint64_t q, uint64_t d, bool sticky_tail) const noexcept {
    // Half to even: 125 gives 12 and 135 gives 14, while 125 with a non-zero digit in the sticky
    // tail gives 13.
    return d > 5 || (d == 5 && (sticky_tail || (q & 1) != 0));
}

void DecimalArgOutBuilder::round_last(uint64_t& value, uint64_t limit) noexcept {
    uint64_t q = value / 10;
    uint64_t d = value % 10;
    uint64_t rounded = q + (rounds_up(q, d, sticky) ? 1 : 0);
    // With limit 10 and value 96, q = 9 rounds to 10, which no longer fits in one digit. The 1 is
    // added to the mantissa at once, and the caller's later shift by ten carries it into the next
    // place.
    if (rounded == limit) {
        imul_and_add(1, 1);
        value = 0;
    } else {
        value = rounded;
    }
}

void DecimalArgOutBuilder::accept_decimal_mantissa(uint64_t value, int32_t count_) noexcept {
    // multiplier is 10^count_, the room the group needs in the mantissa.
    uint64_t multiplier = count_ == 9 ? 1000000000u : TenPow::pow(static_cast<uint64_t>(count_));
    int32_t count = digit_count + count_;
    const uint64_t unrounded = value;
    bool rounded = false;
    // count reaches round_position only at the end of the last group, whose last digit is then
    // rounded off; multiplier shrinks by ten to match the shorter group.
    if (count == round_position) {
        round_last(value, multiplier);
        --count;
        multiplier /= 10;
        rounded = true;
    }
    digit_count = count;
    // A 29th digit arrives only at the end of a two-digit group (9 + 9 + 9 + 2, or 9 + 9 + 9 + 3
    // less the rounded digit), which is the case is_overflow_estimated checks. With exponent 0 or
    // more no decimal place can be given up, and the carry check in imul_and_add decides instead.
    if (count == kMaxDigits && exponent < 0 && is_overflow_estimated(value)) {
        // One decimal place is given up. Rounding the already rounded group again could
        // round twice (…54|6 -> 55 -> 6), so an earlier rounding is redone from the
        // unrounded digits, its dropped digit joining the sticky tail.
        exponent += 1;
        if (rounded) {
            value = unrounded / 10;
            sticky = sticky || unrounded % 10 != 0;
        }
        // value now has at most two digits; it loses its last one, and the mantissa is shifted by
        // only ten.
        round_last(value, 10);
        multiplier = 10;
    }
    imul_and_add(static_cast<uint32_t>(multiplier), static_cast<uint32_t>(value));
}

bool DecimalArgOutBuilder::is_overflow_estimated(uint64_t last) const noexcept {
    const uint32_t hi = target[2];
    const uint32_t mid = target[1];
    const uint32_t lo = target[0];
    if (hi != kEstimateHi) {
        return hi > kEstimateHi;
    }
    if (mid != kEstimateMid) {
        return mid > kEstimateMid;
    }
    if (lo != kEstimateLo) {
        return lo > kEstimateLo;
    }
    // The largest mantissa, 2^96 - 1, is 100 times the estimate plus 35. A mantissa equal to the
    // estimate still takes a final group up to 35, and one above the estimate takes none.
    return last > 35;
}

void DecimalArgOutBuilder::imul_and_add(uint32_t multiplier, uint32_t addend) noexcept {
    uint64_t carry = addend;
    for (int i = 0; i < 3; ++i) {
        // For uint32 operands, target[i] * multiplier + carry is at most 2^64 - 2^32, so the
        // 64-bit sum cannot overflow; the words are processed lo to hi.
        uint64_t t = uint64_t(target[i]) * multiplier + carry;
        target[i] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    // A carry left after the hi word means the product exceeds 96 bits; the words then hold only
    // its low part, and end_accept_decimal refuses the value.
    if (carry != 0) {
        overflow = true;
    }
}

bool DecimalArgOutBuilder::is_zero() const noexcept { return target[0] == 0 && target[1] == 0 && target[2] == 0; }

void DecimalArgOutBuilder::move_exponent_to_mantissa() noexcept {
    // A non-zero mantissa overflows within four steps of 10^9, so the loop stops there and
    // never runs as long as a huge exponent would make it.
    for (int64_t i = exponent / 9; i > 0 && !overflow; --i) {
        imul_and_add(1000000000u, 0);
    }
    if (!overflow) {
        // This is the remainder step: exponent 20 runs two steps of 10^9 and then 10^2, and
        // exponent 18 ends with 10^0, a multiply by one.
        imul_and_add(static_cast<uint32_t>(TenPow::pow(static_cast<uint64_t>(exponent % 9))), 0);
    }
    exponent = 0;
}

bool DecimalArgOutBuilder::end_accept_decimal() noexcept {
    if (overflow) {
        return false;
    }
    if (is_zero()) {
        target[3] = 0;  // a negative zero becomes a positive zero of scale 0
        return true;
    }
    if (exponent <= 0) {
        // The scale goes in bits 16-23 and the sign in bit 31. For example, -123.45 arrives as
        // mantissa 12345 with exponent -2 and gets flags (2 << 16) | (1 << 31). convert keeps the
        // exponent at -28 or above, so the scale fits.
        target[3] = (static_cast<uint32_t>(-exponent) << 16) | (static_cast<uint32_t>(sign) << 31);
        return true;
    }
    move_exponent_to_mantissa();
    if (overflow) {
        return false;
    }
    // A positive exponent has been multiplied into the mantissa, which leaves scale 0.
    target[3] = static_cast<uint32_t>(sign) << 31;
    return true;
}

// ---------------------------------------------------------------------------------------
// Converters
// ---------------------------------------------------------------------------------------

bool is_non_convertable_py_decimal(PyObject* exponent, const char* type_name) {
    // In a Decimal's as_tuple the exponent is an int for finite values, "F" for infinities, "n"
    // for NaNs and "N" for signalling NaNs.
    if (PyLong_Check(exponent)) {
        return false;
    }
    if (PyUnicode_Check(exponent)) {
        if (PyUnicode_CompareWithASCIIString(exponent, "F") == 0) {
            PyErr_Format(PyExc_OverflowError, "value too large for .Net '%s'", type_name);
        } else if (PyUnicode_CompareWithASCIIString(exponent, "n") == 0 ||
                   PyUnicode_CompareWithASCIIString(exponent, "N") == 0) {
            PyErr_SetString(PyExc_OverflowError, "value is not a number");
        } else {
            PyErr_Format(PyExc_TypeError, "can't build '%s' from exponent value '%U'", type_name, exponent);
        }
        return true;
    }
    PyErr_Format(PyExc_TypeError, "unknown exponent type '%s'", Py_TYPE(exponent)->tp_name);
    return true;
}

// Digits accumulate most significant first, so (4, 0, 7) gives 407.
int64_t get_mantissa_group(PyObject* digits, Py_ssize_t first, Py_ssize_t end) {
    int64_t value = 0;
    for (Py_ssize_t i = first; i < end; ++i) {
        int d = digit_at(digits, i);
        if (d < 0) {
            return -1;
        }
        value = value * 10 + d;
    }
    return value;
}

extern "C" int fn_conv_py_decimal_tuple_to_clr_decimal(PyObject* obj, uint32_t* words) {
    DecimalArgOutBuilder builder(words);
    int64_t e = 0;
    {
        // The exponent is read first, so an infinity or NaN is refused before the sign or digits
        // are touched.
        PyShRef exponent = PyShRef::steal(PyObject_GetAttr(obj, PyWrpIdDecimal_Exponent));
        if (!exponent || is_non_convertable_py_decimal(exponent.get(), "Decimal") ||
            !read_exponent(exponent.get(), e)) {
            return 0;
        }
    }
    long sign;
    {
        PyShRef sign_obj = PyShRef::steal(PyObject_GetAttr(obj, PyWrpIdDecimal_Sign));
        if (!sign_obj) {
            return 0;
        }
        // Only zero counts as positive; convert maps every other sign to 1.
        sign = PyLong_AsLong(sign_obj.get());
    }
    if (sign == -1 && PyErr_Occurred()) {
        return 0;
    }
    PyShRef digits;
    {
        PyShRef digits_obj = PyShRef::steal(PyObject_GetAttr(obj, PyWrpIdDecimal_Digits));
        if (!digits_obj) {
            return 0;
        }
        // A list or other sequence of digits is copied into a tuple, which the unchecked item
        // access in digit_at requires.
        digits = PyShRef::steal(PySequence_Tuple(digits_obj.get()));
    }
    if (!digits) {
        return 0;
    }
    return convert(builder, e, sign != 0 ? 1 : 0, digits.get());
}

extern "C" int fn_conv_py_decimal_obj_to_clr_decimal(PyObject* obj, uint32_t* words) {
    PyShRef tuple = PyShRef::steal(PyObject_CallMethodObjArgs(obj, PyWrpIdDecimal_AsTuple, nullptr));
    if (!tuple) {
        return 0;
    }
    return fn_conv_py_decimal_tuple_to_clr_decimal(tuple.get(), words);
}

extern "C" int fn_conv_py_decimal_to_clr_decimal(PyObject* obj, uint32_t* words) {
    int is_tuple;
    {
        // DecimalTuple is tested before Decimal. Each type is fetched anew on every call, and a
        // failed isinstance check (-1) returns 0 with its exception.
        PyShRef tuple_type = PyShRef::steal(PyShImport_ImportType("decimal", PyWrpIdTypeName_DecimalTuple));
        if (!tuple_type) {
            return 0;
        }
        is_tuple = PyObject_IsInstance(obj, tuple_type.get());
    }
    if (is_tuple < 0) {
        return 0;
    }
    if (is_tuple) {
        return fn_conv_py_decimal_tuple_to_clr_decimal(obj, words);
    }
    int is_decimal;
    {
        PyShRef decimal_type = PyShRef::steal(PyShImport_ImportType("decimal", PyWrpIdTypeName_Decimal));
        if (!decimal_type) {
            return 0;
        }
        is_decimal = PyObject_IsInstance(obj, decimal_type.get());
    }
    if (is_decimal < 0) {
        return 0;
    }
    if (is_decimal) {
        return fn_conv_py_decimal_obj_to_clr_decimal(obj, words);
    }
    PyErr_Format(PyExc_TypeError, "can't build Decimal from '%s'", Py_TYPE(obj)->tp_name);
    return 0;
}
