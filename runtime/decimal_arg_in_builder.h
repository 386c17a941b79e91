// Managed decimal (four uint32 words: lo, mid, hi, flags) -> exact Python Decimal.
#pragma once

#include <Python.h>

#include <cstdint>

// The decimal digits, scale and sign of a managed decimal.
class DecimalArgInBuilder {
public:
    const uint32_t* source;  // the caller's four words (read, never modified)
    uint8_t digits[32];      // values 0-9, most significant first
    int32_t length;          // number of digits, at least 1
    int32_t exponent;        // the scale
    int32_t sign;            // 1 for negative

    explicit DecimalArgInBuilder(const uint32_t* words) noexcept : source(words) { assign(); }

    const uint8_t* mantissa_cbegin() const noexcept { return digits; }
    int32_t mantissa_length() const noexcept { return length; }
    int32_t get_exponent() const noexcept { return exponent; }
    int32_t get_sign() const noexcept { return sign; }

private:
    void assign() noexcept;
};

extern "C" {

// Write row 8: new decimal.Decimal((sign, digits, -scale)), or null with an exception.
PyObject* fn_conv_clr_decimal_to_py_decimal(const uint32_t* words);

}  // extern "C"
