#include "NwDecimal.h"

#include <cstring>

namespace {

int BitLength32(uint32_t Value) {
  int bits = 0;
  for (int step = 16; step > 0; step /= 2)
    if (Value >> step) {
      Value >>= step;
      bits += step;
    }
  return bits + static_cast<int>(Value);
}

// A nonnegative integer of up to 44 32-bit limbs, least significant first. The largest
// number made here is Whole * 10^MaxDigits + Fraction (under 1162 bits), which is never
// shifted; a shifted one has 57 bits more than 5^n (under 850).
class TBigNumber {
public:
  explicit TBigNumber(uint32_t Value) : Size_(Value ? 1 : 0) { Limb_[0] = Value; }

  void Multiply(uint32_t Factor) {
    uint64_t carry = 0;
    for (int i = 0; i < Size_; ++i) {
      const uint64_t v = uint64_t{Limb_[i]} * Factor + carry;
      Limb_[i] = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
    if (carry) Limb_[Size_++] = static_cast<uint32_t>(carry);
  }

  void Add(uint32_t Value) {
    uint64_t carry = Value;
    for (int i = 0; carry && i < Size_; ++i) {
      const uint64_t v = uint64_t{Limb_[i]} + carry;
      Limb_[i] = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
    if (carry) Limb_[Size_++] = static_cast<uint32_t>(carry);
  }

  void ShiftLeft(int Bits) {
    if (Size_ == 0 || Bits == 0) return;
    const int limbs = Bits / 32, bits = Bits % 32;
    int size = Size_ + limbs;
    if (bits) {
      Limb_[size] = 0;
      for (int i = Size_ - 1; i >= 0; --i) {
        Limb_[i + limbs + 1] |= Limb_[i] >> (32 - bits);
        Limb_[i + limbs] = Limb_[i] << bits;
      }
      if (Limb_[size]) ++size;
    } else {
      for (int i = Size_ - 1; i >= 0; --i) Limb_[i + limbs] = Limb_[i];
    }
    for (int i = 0; i < limbs; ++i) Limb_[i] = 0;
    Size_ = size;
  }

  // The quotient in place; the remainder is returned.
  uint32_t Divide(uint32_t Divisor) {
    uint64_t rest = 0;
    for (int i = Size_ - 1; i >= 0; --i) {
      const uint64_t v = (rest << 32) | Limb_[i];
      Limb_[i] = static_cast<uint32_t>(v / Divisor);
      rest = v % Divisor;
    }
    while (Size_ > 0 && Limb_[Size_ - 1] == 0) --Size_;
    return static_cast<uint32_t>(rest);
  }

  int BitLength() const { return Size_ == 0 ? 0 : 32 * (Size_ - 1) + BitLength32(Limb_[Size_ - 1]); }

  // The 64 bits from the leading one down (a nonzero number), and whether any bit below them is set.
  uint64_t Top64(bool& LowerBits) const {
    const int length = BitLength();
    if (length <= 64) {
      LowerBits = false;
      const uint64_t v = (uint64_t{LimbAt(1)} << 32) | LimbAt(0);
      return v << (64 - length);
    }
    const int low = length - 64, at = low / 32, bits = low % 32;
    const uint64_t mid = (uint64_t{LimbAt(at + 1)} << 32) | LimbAt(at);
    LowerBits = bits != 0 && (LimbAt(at) & ((uint32_t{1} << bits) - 1)) != 0;
    for (int i = 0; i < at && !LowerBits; ++i) LowerBits = Limb_[i] != 0;
    return bits ? (mid >> bits) | (uint64_t{LimbAt(at + 2)} << (64 - bits)) : mid;
  }

private:
  uint32_t LimbAt(int I) const { return I < Size_ ? Limb_[I] : 0; }

  uint32_t Limb_[44];
  int Size_;
};

constexpr uint32_t PowersOfTen[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
constexpr uint32_t PowersOfFive[14] = {1,       5,        25,        125,        625,        3125,      15625,
                                       78125,   390625,   1953125,   9765625,    48828125,  244140625,
                                       1220703125};

// Beyond this many digits a fraction below 2^32 is under half the smallest denormal and
// under half an ulp of any whole number from 1: the value rounds to Whole.
constexpr size_t MaxDigits = 340;

// The double nearest to (Top + a part of one unit that is nonzero when Sticky) * 2^(Exponent),
// with Top's bit 63 set; ties to even, denormals and overflow to infinity included.
double RoundToDouble(uint64_t Top, bool Sticky, int Exponent) {
  const int lead = Exponent + 63;  // the value lies in [2^lead, 2^(lead + 1))
  const int keep = lead >= -1022 ? 53 : lead + 1075;  // the bits a double holds from the leading one
  if (keep < 0) return 0.0;
  const int drop = 64 - keep;
  uint64_t mantissa = drop == 64 ? 0 : Top >> drop;
  const bool half = ((Top >> (drop - 1)) & 1) != 0;
  const bool beyond = Sticky || (Top & ((uint64_t{1} << (drop - 1)) - 1)) != 0;
  if (half && (beyond || (mantissa & 1))) ++mantissa;
  uint64_t bits = mantissa;  // a denormal; 2^52 is the smallest normal
  if (lead > 1023)
    bits = uint64_t{0x7FF} << 52;  // infinity
  else if (lead >= -1022)
    // A mantissa rounded up to 2^53 carries into the exponent (at the top, into infinity).
    bits = (static_cast<uint64_t>(lead + 1023) << 52) + (mantissa - (uint64_t{1} << 52));
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

uint64_t BitsOf(double Value) {
  uint64_t bits;
  std::memcpy(&bits, &Value, sizeof bits);
  return bits;
}

double DoubleOf(uint64_t Bits) {
  double value;
  std::memcpy(&value, &Bits, sizeof value);
  return value;
}

constexpr uint64_t PowersOfTen64[20] = {1,
                                        10,
                                        100,
                                        1000,
                                        10000,
                                        100000,
                                        1000000,
                                        10000000,
                                        100000000,
                                        1000000000,
                                        10000000000,
                                        100000000000,
                                        1000000000000,
                                        10000000000000,
                                        100000000000000,
                                        1000000000000000,
                                        10000000000000000,
                                        100000000000000000,
                                        1000000000000000000,
                                        10000000000000000000u};
constexpr double PowersOfTenAsDoubles[20] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// A 128-bit number as two halves; only what the check below needs.
struct TWide {
  uint64_t High, Low;
  bool operator<(const TWide& Other) const { return High != Other.High ? High < Other.High : Low < Other.Low; }
  TWide operator-(const TWide& Other) const {
    return {High - Other.High - (Low < Other.Low ? 1 : 0), Low - Other.Low};
  }
};

TWide Product(uint64_t A, uint64_t B) {
  const uint64_t a0 = A & 0xFFFFFFFFu, a1 = A >> 32, b0 = B & 0xFFFFFFFFu, b1 = B >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

// Value * 2^Shift, for Shift in 0..127 and a product below 2^128.
TWide Shifted(uint64_t Value, int Shift) {
  if (Shift == 0) return {0, Value};
  if (Shift < 64) return {Value >> (64 - Shift), Value << Shift};
  return {Value << (Shift - 64), 0};
}

// Whether the double with these bits, m * 2^k, is the one nearest to N / 10^Digits
// (Digits <= 19): |N / 10^d - m 2^k| < 2^(k - 1), that is |N 2^(1 - k) - 2 m 10^d| < 10^d.
// A power of two below the value has a nearer lower neighbour; the exact method decides then.
bool IsNearest(uint64_t N, int Digits, uint64_t Bits) {
  const int field = static_cast<int>(Bits >> 52);  // the sign bit included: positive only
  if (field == 0 || field >= 0x7FF) return false;
  const uint64_t m = (Bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int shift = 1 - (field - 1075);
  if (shift < 0 || shift > 127 || (shift > 63 && N >> (127 - shift) != 0)) return false;  // N 2^shift < 2^127
  const TWide a = Shifted(N, shift), b = Product(2 * m, PowersOfTen64[Digits]);
  if (a < b && m == uint64_t{1} << 52) return false;
  const TWide distance = a < b ? b - a : a - b;
  return distance.High == 0 && distance.Low < PowersOfTen64[Digits];
}

}  // namespace

double ExactNearestDouble(uint32_t Whole, uint32_t Fraction, size_t Digits) {
  if (Digits > MaxDigits || Fraction == 0) return static_cast<double>(Whole);
  const int n = static_cast<int>(Digits);
  // Whole + Fraction / 10^n = (Whole * 10^n + Fraction) / 5^n * 2^-n.
  TBigNumber x(Whole);
  for (int k = n; k > 0; k -= 9) x.Multiply(PowersOfTen[k < 9 ? k : 9]);
  x.Add(Fraction);
  // Enough bits that the quotient keeps at least 55 of them; the length of 5^n may be
  // underestimated by one.
  const int fiveBits = n * 2321928 / 1000000 + 1;
  int shift = 57 + fiveBits - x.BitLength();
  if (shift < 0) shift = 0;
  x.ShiftLeft(shift);
  // floor(floor(a / b) / c) = floor(a / (b * c)); the division is exact when every step is.
  bool sticky = false;
  for (int k = n; k > 0; k -= 13) sticky |= x.Divide(PowersOfFive[k < 13 ? k : 13]) != 0;
  bool lower = false;
  const uint64_t top = x.Top64(lower);
  return RoundToDouble(top, sticky || lower, x.BitLength() - 64 - shift - n);
}

double NearestDouble(uint32_t Whole, uint32_t Fraction, size_t Digits) {
  if (Fraction == 0) return static_cast<double>(Whole);
  uint64_t n = Fraction;
  if (Digits <= 9)
    n += uint64_t{Whole} * PowersOfTen[Digits];
  else if (Whole != 0 || Digits > 19)
    return ExactNearestDouble(Whole, Fraction, Digits);
  // A quotient in doubles is nearly always the answer, but only nearly: x87 intermediates
  // round twice, n may not fit a double's 53 bits. It is taken once the integers confirm it.
  const uint64_t candidate = BitsOf(static_cast<double>(n) / PowersOfTenAsDoubles[Digits]);
  return IsNearest(n, static_cast<int>(Digits), candidate) ? DoubleOf(candidate) : ExactNearestDouble(Whole, Fraction, Digits);
}
