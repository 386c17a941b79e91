// Powers of ten for the decimal converters.
#include "runtime/ten_pow.h"

uint64_t TenPow::pow(uint64_t n) noexcept {
    uint64_t result = 1;
    uint64_t base = 10;
    while (n != 0) {
        if (n & 1) {
            result *= base;
        }
        n >>= 1;
        if (n != 0) {
            base *= base;
        }
    }
    return result;
}
