// An independent model of the KORA primitives and the composite steps, each
// written from the primitives' definitions in 128-bit integers the
// straightforward way: exact values, floor division, explicit wrap and clamp,
// none of the library's unsigned or shift tricks.
#pragma once

#include <cstdint>

namespace ref {

using Wide = __int128;

inline Wide pow2(int n) { return Wide{1} << n; }

// Division rounding toward minus infinity (what an arithmetic shift does).
inline Wide floor_div(Wide a, Wide d) {
  Wide q = a / d;
  if (a % d != 0 && ((a < 0) != (d < 0))) --q;
  return q;
}

// The two's-complement value of the low `bits` bits of v.
inline int64_t wrap(Wide v, int bits) {
  Wide m = pow2(bits);
  Wide r = v % m;
  if (r < 0) r += m;
  if (r >= m / 2) r -= m;
  return static_cast<int64_t>(r);
}

inline int64_t clamp(Wide v, int bits) {
  Wide lo = -pow2(bits - 1), hi = pow2(bits - 1) - 1;
  return static_cast<int64_t>(v < lo ? lo : v > hi ? hi : v);
}

inline Wide magnitude(Wide v) { return v < 0 ? -v : v; }

// ---- products
inline int64_t mul_f32(int64_t a, int64_t b) { return wrap(floor_div(Wide{a} * b, pow2(31)), 32); }
inline int64_t mulsat_f32(int64_t a, int64_t b) {
  int64_t r = mul_f32(a, b);
  return r == INT32_MIN ? INT32_MAX : r;
}
inline int64_t mul_f16(int64_t a, int64_t b) { return wrap(floor_div(Wide{a} * b, pow2(15)), 16); }
inline int64_t mulsat_f16(int64_t a, int64_t b) {
  int64_t r = mul_f16(a, b);
  return r == INT16_MIN ? INT16_MAX : r;
}
inline int64_t mul_f32f16f16(int64_t a, int64_t b) { return wrap(Wide{2} * a * b, 32); }
inline int64_t mulsat_f32f16f16(int64_t a, int64_t b) {
  int64_t r = mul_f32f16f16(a, b);
  return r == INT32_MIN ? INT32_MAX : r;
}
// ---- multiply-accumulate: the exact product, floor, then wrap or clamp
// The products as the accumulating forms see them: the Q31 product of two Q31
// values floored, or 2bc of two Q15 values; the saturating forms clamp them
// (only -1 x -1 leaves the range).
inline Wide q31_product(int64_t b, int64_t c) { return floor_div(Wide{b} * c, pow2(31)); }
inline Wide q15_pair_product(int64_t b, int64_t c) { return Wide{2} * b * c; }

inline int64_t mac_f32(int64_t a, int64_t b, int64_t c) {
  return wrap(Wide{a} + wrap(q31_product(b, c), 32), 32);
}
inline int64_t msu_f32(int64_t a, int64_t b, int64_t c) {
  return wrap(Wide{a} - wrap(q31_product(b, c), 32), 32);
}
inline int64_t mnac_f32(int64_t a, int64_t b, int64_t c) { return wrap(wrap(q31_product(b, c), 32) - a, 32); }
inline int64_t macsat_f32(int64_t a, int64_t b, int64_t c) {
  return clamp(Wide{a} + clamp(q31_product(b, c), 32), 32);
}

inline int64_t mac_f32f16f16(int64_t a, int64_t b, int64_t c) {
  return wrap(Wide{a} + q15_pair_product(b, c), 32);
}
inline int64_t msu_f32f16f16(int64_t a, int64_t b, int64_t c) {
  return wrap(Wide{a} - q15_pair_product(b, c), 32);
}
inline int64_t mnac_f32f16f16(int64_t a, int64_t b, int64_t c) {
  return wrap(q15_pair_product(b, c) - a, 32);
}
inline int64_t macsat_f32f16f16(int64_t a, int64_t b, int64_t c) {
  return clamp(Wide{a} + clamp(q15_pair_product(b, c), 32), 32);
}

// The F16 forms: a x 65536 and 2bc combined in 32 bits (wrapping, or clamped
// with the clamped product), shifted right by 16, low 16 bits.
inline int64_t upper_half(Wide q31) { return wrap(floor_div(q31, pow2(16)), 16); }
inline int64_t mac_f16(int64_t a, int64_t b, int64_t c) {
  return upper_half(wrap(Wide{a} * 65536 + q15_pair_product(b, c), 32));
}
inline int64_t msu_f16(int64_t a, int64_t b, int64_t c) {
  return upper_half(wrap(Wide{a} * 65536 - q15_pair_product(b, c), 32));
}
inline int64_t mnac_f16(int64_t a, int64_t b, int64_t c) {
  return upper_half(wrap(q15_pair_product(b, c) - Wide{a} * 65536, 32));
}
inline int64_t macsat_f16(int64_t a, int64_t b, int64_t c) {
  return upper_half(clamp(Wide{a} * 65536 + clamp(q15_pair_product(b, c), 32), 32));
}

// ---- two-product sums: each product clamped, the sum wrapped
inline int64_t vmac_f32(int64_t a, int64_t b, int64_t c, int64_t d) {
  return wrap(Wide{clamp(q31_product(a, b), 32)} + clamp(q31_product(c, d), 32), 32);
}
inline int64_t vmac_f32f16f16(int64_t a, int64_t b, int64_t c, int64_t d) {
  return wrap(Wide{clamp(q15_pair_product(a, b), 32)} + clamp(q15_pair_product(c, d), 32), 32);
}
inline int64_t vmac_f16(int64_t a, int64_t b, int64_t c, int64_t d) {
  return upper_half(vmac_f32f16f16(a, b, c, d));
}

// ---- sums
inline int64_t add(int64_t a, int64_t b, int bits) { return wrap(Wide{a} + b, bits); }
inline int64_t sub(int64_t a, int64_t b, int bits) { return wrap(Wide{a} - b, bits); }
inline int64_t addsat(int64_t a, int64_t b, int bits) { return clamp(Wide{a} + b, bits); }
inline int64_t subsat(int64_t a, int64_t b, int bits) { return clamp(Wide{a} - b, bits); }

// ---- negation, absolute value
inline int64_t neg(int64_t a, int bits) { return wrap(-Wide{a}, bits); }
inline int64_t negsat(int64_t a, int bits) { return clamp(-Wide{a}, bits); }
inline int64_t abs(int64_t a, int bits) { return wrap(magnitude(a), bits); }
inline int64_t abssat(int64_t a, int bits) { return clamp(magnitude(a), bits); }

// ---- shifts, for every count: what does not fit goes to the extreme of its sign
inline int64_t shr(int64_t a, int n) { return static_cast<int64_t>(floor_div(a, pow2(n < 100 ? n : 100))); }
inline int64_t shl(int64_t a, int n, int bits) { return n >= bits ? 0 : wrap(Wide{a} * pow2(n), bits); }
inline int64_t shlsat(int64_t a, int n, int bits) { return clamp(Wide{a} * pow2(n < 64 ? n : 64), bits); }
inline int64_t shbi(int64_t a, int n, int bits) { return n < 0 ? shr(a, -n) : shl(a, n, bits); }
inline int64_t shbisat(int64_t a, int n, int bits) { return n < 0 ? shr(a, -n) : shlsat(a, n, bits); }

// ---- rounding to a multiple of 2^n, half-way up, the sum at most the maximum
inline int64_t round_to(int64_t a, int n, int bits) {
  if (n >= bits) return 0;  // a + 2^(n-1) >= 0 and below 2^n
  Wide step = pow2(n);
  Wide s = Wide{a} + step / 2;
  Wide max = pow2(bits - 1) - 1;
  if (s > max) s = max;
  return static_cast<int64_t>(floor_div(s, step) * step);
}

// ---- conversions
// Round half up, then the upper bound of Q15.
inline int64_t rndsat_f16f32(int64_t a) { return clamp(floor_div(Wide{a} + pow2(15), pow2(16)), 16); }
inline int64_t trunc_f16f32(int64_t a) { return shr(a, 16); }
inline int64_t convertpu_f32f16(int64_t a) { return a * 65536; }

// The number of leading bits equal to the sign bit, minus one; 0 for 0.
inline int64_t norm(int64_t a, int bits) {
  if (a == 0) return 0;
  bool sign = a < 0;
  int count = 0;
  for (int bit = bits - 1; bit >= 0 && (((a >> bit) & 1) != 0) == sign; --bit) ++count;
  return count - 1;
}

// ---- quotients
inline int64_t div_f16(int64_t a, int64_t b) {
  if (b == 0) return a > 0 ? INT16_MAX : INT16_MIN;
  return wrap((a * 32768) / b, 16);  // C++ division truncates toward zero
}

inline int64_t div_f32(int64_t a, int64_t b) {
  if (b == 0) return a > 0 ? INT32_MAX : INT32_MIN;
  int k = static_cast<int>(norm(b, 32));
  int64_t dividend = wrap(Wide{a} * pow2(k), 32);
  int64_t divisor = static_cast<int64_t>(floor_div(wrap(Wide{b} * pow2(k), 32), pow2(16)));
  return shlsat(dividend / divisor, 15, 32);
}

inline int64_t divsat_f32(int64_t a, int64_t b) {
  bool negative = (a < 0) != (b < 0);
  Wide num = magnitude(a), den = magnitude(b);
  int64_t saturated = negative ? INT32_MIN : INT32_MAX;
  if (den == 0 || num >= den) return saturated;
  int n = 0;
  while (den * pow2(n) < pow2(31)) ++n;  // leading zeros of the 32-bit magnitude
  Wide divisor = floor_div(den * pow2(n), pow2(16));
  Wide q = floor_div(num * pow2(n), divisor);
  if (q > 0xFFFF) return saturated;
  Wide r = q * pow2(15);
  return static_cast<int64_t>(negative ? -r - 1 : r);  // the complement of the magnitude
}

// Magnitudes with -32768 counted as 32767; inside |a| < |b| the truncated
// quotient of the operands, otherwise the extreme of the sign.
inline int64_t divsat_f16(int64_t a, int64_t b) {
  if (b == 0) return a > 0 ? INT16_MAX : INT16_MIN;
  auto capped = [](int64_t v) { return v == INT16_MIN ? int64_t{INT16_MAX} : v < 0 ? -v : v; };
  if (capped(a) < capped(b)) return a * 32768 / b;
  return (a < 0) != (b < 0) ? INT16_MIN : INT16_MAX;
}

// A non-negative scale multiplies; a negative one divides by its magnitude
// (-1 counting as 32767) through the saturating Q31 quotient.
inline int64_t convert_f32f16(int64_t a, int64_t b) {
  if (b >= 0) return 2 * a * b;
  int64_t magnitude = b == INT16_MIN ? INT16_MAX : -b;
  return divsat_f32(a * 65536, magnitude * 65536);
}

// ---- composite steps
inline int64_t accsat_f32(Wide sum) { return clamp(sum, 32); }
inline int64_t addscaledsat_f32(int64_t state, int64_t term, int shift) {
  if (shift >= 0) return clamp(Wide{state} + Wide{term} * pow2(shift + 1), 32);
  return clamp(Wide{state} + floor_div(term, pow2(-shift - 1)), 32);
}

}  // namespace ref
