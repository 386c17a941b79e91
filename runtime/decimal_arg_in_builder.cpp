// Managed decimal words -> exact Python Decimal.
#include "runtime/decimal_arg_in_builder.h"

#include "runtime/py_base.h"
#include "runtime/py_own.h"

void DecimalArgInBuilder::assign() noexcept {
    // Divide a copy of the 96-bit mantissa by ten until it is zero; the caller's words
    // stay as they are.
    uint32_t mantissa[3] = {source[2], source[1], source[0]};  // hi, mid, lo
    // The loop yields at most 29 digits, since the largest 96-bit mantissa, 2^96 - 1, has 29; the
    // n < 32 guard also bounds the buffer.
    uint8_t reversed[32];
    int32_t n = 0;
    // Each pass is one long division of hi, mid, lo by ten, each word's remainder carried into the
    // next lower word, and it yields the lowest remaining digit; the do-while gives a zero
    // mantissa the single digit 0. For 123 the passes yield 3, 2, 1.
    do {
        uint64_t remainder = 0;
        for (uint32_t& word : mantissa) {
            uint64_t current = (remainder << 32) | word;
            word = static_cast<uint32_t>(current / 10);
            remainder = current % 10;
        }
        reversed[n++] = static_cast<uint8_t>(remainder);
    } while ((mantissa[0] | mantissa[1] | mantissa[2]) != 0 && n < 32);
    // The digits are reversed so they run most significant first: 3, 2, 1 becomes 1, 2, 3.
    for (int32_t i = 0; i < n; ++i) {
        digits[i] = reversed[n - 1 - i];
    }
    length = n;
    exponent = static_cast<int32_t>((source[3] >> 16) & 0xFF);
    sign = static_cast<int32_t>(source[3] >> 31);
}

extern "C" PyObject* fn_conv_clr_decimal_to_py_decimal(const uint32_t* words) {
    DecimalArgInBuilder builder(words);
    PyShRef decimal_type = PyShRef::steal(PyShImport_ImportType("decimal", PyWrpIdTypeName_Decimal));
    if (!decimal_type) {
        return nullptr;
    }
    PyShRef tuple;
    {
        PyShRef digits = PyShRef::steal(PyTuple_New(builder.mantissa_length()));
        if (!digits) {
            return nullptr;
        }
        for (int32_t i = 0; i < builder.mantissa_length(); ++i) {
            PyObject* digit = PyLong_FromLong(builder.mantissa_cbegin()[i]);
            if (digit == nullptr) {
                return nullptr;
            }
            // PyTuple_SET_ITEM takes over the new reference to digit.
            PyTuple_SET_ITEM(digits.get(), i, digit);
        }
        // The exponent is the negated scale: mantissa 12345 with scale 2 gives (0, (1, 2, 3, 4,
        // 5), -2), that is 123.45.
        tuple = PyShRef::steal(Py_BuildValue("(iOi)", builder.get_sign(), digits.get(), -builder.get_exponent()));
    }
    if (!tuple) {
        return nullptr;
    }
    return PyObject_CallFunctionObjArgs(decimal_type.get(), tuple.get(), nullptr);
}
