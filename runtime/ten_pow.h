// Powers of ten for the decimal converters.
#pragma once

#include <cstdint>

struct TenPow {
    // 10^n by repeated squaring; n at most 19 (larger powers do not fit in 64 bits).
    static uint64_t pow(uint64_t n) noexcept;
};
