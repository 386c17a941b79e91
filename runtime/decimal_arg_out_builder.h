// Python Decimal -> managed decimal (four uint32 words: lo, mid, hi of the 96-bit mantissa,
// then flags with the scale 0-28 in bits 16-23 and the sign in bit 31).
//
// Digits beyond what the managed type holds are rounded half to even; values too large,
// infinities and NaNs are refused.
#pragma once

#include <Python.h>

#include <cstdint>

// Accumulates the mantissa digit group by group straight into the output words.
class DecimalArgOutBuilder {
public:
    uint32_t* target;        // lo, mid, hi, flags (zeroed by the constructor)
    bool overflow;           // a multiply-add carried out of the 96 bits
    int32_t round_position;  // digit count at which the incoming group drops its last digit; -1 none
    int64_t exponent;        // power of ten of the last accepted digit
    int32_t sign;
    int32_t digit_count;
    bool sticky;  // a non-zero digit lies beyond the rounding digit (not fed)

    explicit DecimalArgOutBuilder(uint32_t* words) noexcept;

    // sticky: whether any digit after the one at `round_position` is non-zero, so that a
    // rounding digit of 5 is not mistaken for an exact half.
    void begin_accept_decimal(int32_t sign, int64_t exponent, int32_t round_position, bool sticky = false) noexcept;
    // Appends a group of `count` (1 to 9) digits whose value is `value`.
    void accept_decimal_mantissa(uint64_t value, int32_t count) noexcept;
    // Writes the flags (scales a positive exponent into the mantissa); false on overflow.
    bool end_accept_decimal() noexcept;

    // mantissa = mantissa * multiplier + addend.
    void imul_and_add(uint32_t multiplier, uint32_t addend) noexcept;
    // Drops value's last digit, rounding half to even; a result equal to `limit` is carried
    // into the mantissa at once and value becomes 0.
    void round_last(uint64_t& value, uint64_t limit) noexcept;
    // Whether mantissa * 100 + last (a final two-digit group) would exceed the largest
    // mantissa.
    bool is_overflow_estimated(uint64_t last) const noexcept;
    bool is_zero() const noexcept;
    void move_exponent_to_mantissa() noexcept;

private:
    // Rounding decision for a digit d after quotient q.
    bool rounds_up(uint64_t q, uint64_t d, bool sticky_tail) const noexcept;
};

extern "C" {

// Read row 5: a decimal.DecimalTuple goes to fn_conv_py_decimal_tuple_to_clr_decimal, a
// decimal.Decimal to fn_conv_py_decimal_obj_to_clr_decimal, anything else is refused with
// TypeError "can't build Decimal from '%s'". 1, or 0 with an exception.
int fn_conv_py_decimal_to_clr_decimal(PyObject* obj, uint32_t* words);
// Decimal: converts obj.as_tuple().
int fn_conv_py_decimal_obj_to_clr_decimal(PyObject* obj, uint32_t* words);
// Read row 6: any object with `exponent`, `sign` and `digits`. OverflowError "value too
// large for .Net decimal", "value too large for .Net 'Decimal'" (infinity), "value is not
// a number" (NaN). On failure the words may be partly filled.
int fn_conv_py_decimal_tuple_to_clr_decimal(PyObject* obj, uint32_t* words);

}  // extern "C"

// True, with an exception set, when the exponent is not an int: "F" (infinity), "n"/"N"
// (NaN), another str, or another type.
bool is_non_convertable_py_decimal(PyObject* exponent, const char* type_name);
// The decimal number formed by digits[first, end) (at most 18 digits); -1 with an
// exception for a digit that is not an int 0-9.
int64_t get_mantissa_group(PyObject* digits, Py_ssize_t first, Py_ssize_t end);
