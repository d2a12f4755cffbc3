/* Fixed-point tangent and its tables: one cubic per pi/32 interval of the
 * angle folded to [0, pi/4], saturated beyond. */
#include "telvo_tan.h"

#include "kora.h"

const TELVO_TanCoefTable_F32 f32telvoTanCoef = {{
    {688168, 1024000, 211337216, 105498624},
    {737280, 3145728, 215465984, 318550016},
    {851968, 5521408, 224055296, 537917440},
    {1064960, 8364032, 237821952, 768380928},
    {1392640, 12001280, 257990656, 1015683072},
    {1916928, 16900096, 286568448, 1287151616},
    {2785280, 23855104, 326795264, 1592680448},
    {4292608, 34275328, 384016384, 1946363904},
}};

const TELVO_TanCoefTable_F16 f16telvoTanCoef = {{
    {11, 16, 3225, 1610},
    {11, 48, 3288, 4861},
    {13, 84, 3419, 8208},
    {16, 128, 3629, 11725},
    {21, 183, 3937, 15498},
    {29, 258, 4373, 19640},
    {43, 364, 4987, 24302},
    {66, 523, 5860, 29699},
}};

/* Just below pi/4 (0.2499990 in angle units): beyond, the tangent exceeds 1. */
#define TELVO_TAN_LIMIT_F32 0x1FFFF7FE
#define TELVO_TAN_LIMIT_F16 0x1FFF

F32 TELVO_Tan_F32(F32 angle, const TELVO_TanCoefTable_F32 *table) {
  /* 2a >> 1 moves the angle into [-0.5, 0.5): the tangent has period pi. */
  F32 v = KORA_ShR_F32(KORA_ShL_F32(angle, 1), 1);
  F32 x = v < 0 ? -v : v;
  F32 t;
  if (x > TELVO_TAN_LIMIT_F32) {
    t = INT32_MAX;
  } else {
    uint32_t w = (uint32_t)x + 0x800u;
    const F32 *c = table->coef[w >> 26];
    /* The position in the interval relative to its middle, in [-0.5, 0.5). */
    F32 u = OXLEN_WrapS32(((w & 0x3FFFFFFu) << 5) - 0x3FFFFFFFu);
    t = KORA_Mac_F32(c[1], u, c[0]);
    t = KORA_Mac_F32(c[2], u, t);
    t = KORA_Mac_F32(c[3], u, t);
  }
  return v < 0 ? KORA_Neg_F32(t) : t;
}

F16 TELVO_Tan_F16(F16 angle, const TELVO_TanCoefTable_F16 *table) {
  F16 v = KORA_ShR_F16(KORA_ShL_F16(angle, 1), 1);
  F16 x = v < 0 ? (F16)-v : v;
  F16 t;
  if (x > TELVO_TAN_LIMIT_F16) {
    t = INT16_MAX;
  } else {
    const F16 *c = table->coef[x >> 10];
    F16 u = (F16)(((x & 0x3FF) << 5) - 0x3FFF);
    t = KORA_Mac_F16(c[1], u, c[0]);
    t = KORA_Mac_F16(c[2], u, t);
    t = KORA_Mac_F16(c[3], u, t);
  }
  return v < 0 ? KORA_Neg_F16(t) : t;
}
