/* The F16 four-quadrant arc tangent, the same on every build. */
#include "telvo_atanyx.h"

#include "kora.h"
#include "telvo_atan_own.h"

#define TELVO_HALF_PI_F16 0x4000
#define TELVO_QUARTER_PI_F16 0x2000

/* floor(Y 2^15 / X) for 0 <= Y < X, on operands normalised to X's top bit. */
static F16 ratio_below_one(F16 ry, F16 rx) {
  uint16_t k = KORA_Norm_F16(rx);
  return KORA_Div_F16(KORA_ShL_F16(ry, k), KORA_ShL_F16(rx, k));
}

/* (Y - X) / (Y + X) for Y > X, on the 17-bit sum and difference normalised
 * and halved into 15 bits; an unnormalisable sum loses its lowest bit. */
static F16 ratio_of_difference(F16 ry, F16 rx) {
  uint32_t sum = (uint32_t)ry + (uint32_t)rx;
  uint32_t difference = (uint32_t)ry - (uint32_t)rx;
  uint16_t k = sum < 0x8000u ? KORA_Norm_F16((F16)sum) : 0;
  uint32_t s = ((sum << k) >> 1) & 0x7FFFu;
  uint32_t d = ((difference << k) >> 1) & 0x7FFFu;
  return (F16)((d << 15) / s);
}

F16 TELVO_AtanYX_F16(F16 y, F16 x) {
  F16 ry, rx, base;
  if (y == 0) return x >= 0 ? 0 : INT16_MAX;
  if (x == 0) return y > 0 ? TELVO_HALF_PI_F16 : -TELVO_HALF_PI_F16;
  if (x > 0) {
    ry = y > 0 ? y : x;
    rx = y > 0 ? x : KORA_AbsSat_F16(y);
    base = y > 0 ? 0 : -TELVO_HALF_PI_F16;
  } else {
    ry = y > 0 ? KORA_AbsSat_F16(x) : KORA_AbsSat_F16(y);
    rx = y > 0 ? y : KORA_AbsSat_F16(x);
    base = y > 0 ? TELVO_HALF_PI_F16 : INT16_MIN;
  }
  if (ry < rx) return KORA_AddSat_F16(base, telvo_atan_own_f16(ratio_below_one(ry, rx)));
  base = KORA_Add_F16(base, TELVO_QUARTER_PI_F16);
  if (ry == rx) return KORA_AddSat_F16(base, telvo_atan_own_f16(0));
  return KORA_AddSat_F16(base, telvo_atan_own_f16(ratio_of_difference(ry, rx)));
}
