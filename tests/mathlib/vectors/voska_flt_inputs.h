/* Float inputs of the VOSKA float groups: dyadic fractions in [-1, 1] from a
 * xorshift sequence of the group's own, so that every build feeds the same
 * values; results that cancel may differ by some units in the last place
 * between cores with and without fused multiply-add. */
#ifndef VOSKA_FLT_INPUTS_H
#define VOSKA_FLT_INPUTS_H

#include <stdint.h>

#include "oxvec.h"

enum { VOSKA_FLT_CASES = 96, VOSKA_FLT_ULPS = 64 };

static inline float voska_dyadic(uint32_t* state) {
  uint32_t x = *state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *state = x;
  return (float)((int32_t)(x % 257u) - 128) * 0.0078125f;
}

static inline void voska_in_flt(float x) {
  union {
    float f;
    int32_t i;
  } u;
  u.f = x;
  oxvec_in32(u.i);
}

#endif
