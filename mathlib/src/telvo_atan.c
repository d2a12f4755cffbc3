/* Fixed-point arc tangent and its tables: one quadratic per eighth of the
 * magnitude. */
#include "telvo_atan.h"

#include "kora.h"
#include "telvo_atan_own.h"

const TELVO_AtanCoefTable_F32 f32telvoAtanCoef = {{
    {-164794, 42515925, 42667172},
    {-465182, 41238272, 126697014},
    {-690034, 38899574, 207041074},
    {-820713, 35848645, 281909001},
    {-865105, 32453241, 350251355},
    {-845462, 29016149, 411702516},
    {-786689, 25743137, 466407809},
    {-708969, 22748418, 514828039},
}};

const TELVO_AtanCoefTable_F16 f16telvoAtanCoef = {{
    {-3, 649, 652},
    {-7, 630, 1934},
    {-11, 594, 3160},
    {-13, 547, 4302},
    {-13, 495, 5345},
    {-13, 443, 6283},
    {-12, 393, 7117},
    {-11, 347, 7856},
}};

/* The first row's quadratic starts 13546 below the arc tangent, so for the
 * magnitudes up to its first exact point it would give angles of the wrong
 * sign or off by up to 13546. There the odd series m/pi - m^3/(3 pi), exact
 * to a fraction of an LSB, takes over; it meets the quadratic at this bound
 * within one LSB, keeping the result monotonic and continuous. */
#define TELVO_ATAN_SERIES_END 17872460 /* the first m where the quadratic reaches the series */
#define TELVO_INV_PI_Q31 683565276     /* 2^31 / pi */
#define TELVO_INV_3PI_Q31 227855092    /* 2^31 / (3 pi) */

static F32 series(F32 m) {
  F32 cube = KORA_Mul_F32(KORA_Mul_F32(m, m), m);
  return KORA_Mul_F32(m, TELVO_INV_PI_Q31) - KORA_Mul_F32(cube, TELVO_INV_3PI_Q31);
}

static F32 quadratic(const F32 c[3], F32 u) {
  F32 r = KORA_Mac_F32(c[1], u, c[0]);
  return KORA_Mac_F32(c[2], u, r);
}

F32 TELVO_Atan_F32(F32 x, const TELVO_AtanCoefTable_F32 *table) {
  F32 m, r;
  if (x == INT32_MIN) {
    r = quadratic(table->coef[7], 0x7FFFFFF2);
  } else {
    m = x < 0 ? -x : x;
    if (m != 0 && m < TELVO_ATAN_SERIES_END) {
      r = series(m);
    } else {
      /* 16 (m mod 2^28) - 0x7FFFFFFE: the position in the eighth, in [-1, 1). */
      r = quadratic(table->coef[m >> 28], OXLEN_WrapS32(((uint32_t)m << 4) - 0x7FFFFFFEu));
    }
  }
  return x > 0 ? r : KORA_Neg_F32(r);
}

F16 TELVO_Atan_F16(F16 x, const TELVO_AtanCoefTable_F16 *table) {
  const F16 *c;
  F16 u, r;
  if (x == INT16_MIN) {
    c = table->coef[7];
    u = 0x7FF2;
  } else {
    F16 m = x < 0 ? (F16)-x : x;
    c = table->coef[m >> 12];
    u = (F16)(16 * (m & 0xFFF) - 0x7FFE);
  }
  r = KORA_Mac_F16(c[1], u, c[0]);
  r = KORA_Mac_F16(c[2], u, r);
  return x > 0 ? r : KORA_Neg_F16(r);
}

F32 telvo_atan_own_f32(F32 x) { return TELVO_Atan_F32(x, &f32telvoAtanCoef); }

F16 telvo_atan_own_f16(F16 x) { return TELVO_Atan_F16(x, &f16telvoAtanCoef); }
