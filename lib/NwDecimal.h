// Exact decimal-to-double rounding for the number texts of the settings files. Integer
// arithmetic only: the result is the same on every compiler, whatever its long double and
// floating-point unit are.
#pragma once

#include <cstddef>
#include <cstdint>

// The double nearest to Whole + Fraction / 10^Digits, ties to even; +0 for the value 0.
double NearestDouble(uint32_t Whole, uint32_t Fraction, size_t Digits);
