/* The two quotients of TELVO_AtanYX_F32 for 0 <= n < d: the 64-bit build
 * divides exactly; the 32-bit builds and the simulation use the library's
 * normalised division, which keeps 16 significant bits of the divisor. */
#ifndef TELVO_ATANYX_QUOTIENT_H
#define TELVO_ATANYX_QUOTIENT_H

#include "kora.h"

/* floor(n 2^31 / d). */
static inline F32 telvo_quotient_exact_f32(F32 n, F32 d) {
  return OXLEN_WrapS32((uint32_t)(((uint64_t)(uint32_t)n << 31) / (uint32_t)d));
}

static inline F32 telvo_quotient_normalised_f32(F32 n, F32 d) { return KORA_DivSat_F32(n, d); }

#endif
