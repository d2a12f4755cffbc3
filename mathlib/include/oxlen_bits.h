/* Integer steps that every family builds on.
 *
 * C leaves signed overflow undefined, and the conversion of an out-of-range
 * value to a signed type implementation-defined. The library wraps in
 * unsigned arithmetic and comes back to a signed type only through
 * OXLEN_WrapS32 / OXLEN_WrapS16, which GCC compiles to nothing.
 *
 * The right shift of a negative value is implementation-defined too; GCC and
 * Clang document it as an arithmetic shift, and a portable form costs five
 * instructions on the targets instead of one. The library relies on the
 * documented behaviour, checked below at compile time, and shifts only
 * through OXLEN_Asr32 / OXLEN_Asr64 so that the reliance stays in one place. */
#ifndef OXLEN_BITS_H
#define OXLEN_BITS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The int32 whose two's-complement bits are u. */
static inline int32_t OXLEN_WrapS32(uint32_t u) {
  return u <= 0x7FFFFFFFu ? (int32_t)u : (int32_t)(u - 0x80000000u) + INT32_MIN;
}

/* The int16 whose two's-complement bits are the low 16 bits of u. */
static inline int16_t OXLEN_WrapS16(uint32_t u) {
  u &= 0xFFFFu;
  return (int16_t)(u <= 0x7FFFu ? (int32_t)u : (int32_t)u - 65536);
}

/* A compiler whose >> of a negative value is not arithmetic fails here. */
typedef char OXLEN_ArithmeticShiftCheck[(-5 >> 1) == -3 && (INT64_C(-5) >> 1) == -3 ? 1 : -1];

/* Arithmetic right shift (rounds toward minus infinity); n is taken modulo 32. */
static inline int32_t OXLEN_Asr32(int32_t a, uint32_t n) { return a >> (n & 31u); }

/* Arithmetic right shift of a 64-bit value; n is taken modulo 64. */
static inline int64_t OXLEN_Asr64(int64_t a, uint32_t n) { return a >> (n & 63u); }

/* v clamped to the Q15 range [-32768, 32767]. */
static inline int16_t OXLEN_Sat16(int32_t v) {
  return (int16_t)(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v);
}

/* Count of leading zero bits; u must not be 0. */
static inline uint32_t OXLEN_Clz32(uint32_t u) { return (uint32_t)__builtin_clz(u); }

#ifdef __cplusplus
}
#endif

#endif
