/* Shared steps of the vector groups of the controllers, small functions,
 * filters and tables: random operands drawn within the functions' contracts,
 * documented values checked on the build itself (a wrong one prints error=,
 * which fails every comparison) and a first-order plant for closed loops. */
#ifndef STATEFUL_VECTORS_H
#define STATEFUL_VECTORS_H

#include "oxlen_bits.h"
#include "oxlen_types.h"
#include "oxvec.h"

enum { STATEFUL_SWEEP = 1 << 13, STATEFUL_LOOP_STEPS = 48 };

static inline void stateful_check(int matches) {
  if (!matches) oxvec_text(" error=documented-value");
}

/* A shift in lo..hi from the sweep's sequence. */
static inline int16_t stateful_shift(int32_t lo, int32_t hi) {
  return (int16_t)(lo + (int32_t)(oxvec_rand32() % (uint32_t)(hi - lo + 1)));
}

/* The plant of the closed loops: y += (u - y) / 8, in exact integer steps
 * so that every build feeds its controller the same errors. */
static inline F32 stateful_plant32(F32 y, F32 u) {
  return OXLEN_WrapS32((uint32_t)y + (uint32_t)OXLEN_Asr32(OXLEN_Asr32(u, 1) - OXLEN_Asr32(y, 1), 2));
}

static inline F16 stateful_plant16(F16 y, F16 u) { return (F16)(y + OXLEN_Asr32((int32_t)u - y, 3)); }

/* The float inputs of the FLT groups, outside any sweep: small dyadic
 * fractions in [-1, 1] from a sequence of the group's own (xorshift32), so
 * that every product and sum of a few steps is exact and builds with and
 * without fused multiply-add agree to the bit. */
static inline float stateful_dyadic(uint32_t* state) {
  uint32_t x = *state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *state = x;
  return (float)((int32_t)(x % 65u) - 32) * 0.03125f;
}

/* One FLT result, compared within one unit in the last place. */
static inline void stateful_flt(float v) { oxvec_out_flt(v, 1); }

#endif
