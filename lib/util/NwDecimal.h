// Exact decimal-to-double rounding for the number texts of the settings files: integer
// arithmetic, or a single division where binary64 arithmetic makes that exact, so that
// every compiler gives the same double whatever its long double and floating-point unit.
#pragma once

#include <cstddef>
#include <cstdint>

// The double nearest to Whole + Fraction / 10^Digits, ties to even; +0 for the value 0.
double NearestDouble(uint32_t Whole, uint32_t Fraction, size_t Digits);
// The same by the integer method alone, whichever way NearestDouble takes for these numbers.
double ExactNearestDouble(uint32_t Whole, uint32_t Fraction, size_t Digits);
