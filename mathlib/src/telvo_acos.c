/* Fixed-point arc cosine and its tables: pi/2 minus the arc sine. */
#include "telvo_acos.h"

#include "telvo_asin_kernel.h"
#include "telvo_sqrt.h"

const TELVO_AcosCoefTable_F32 f32telvoAcosCoef = {{
    {91918582, 66340080, 9729967, 682829947, 12751},
    {-52453538, -36708911, -15136243, -964576326, 1073630175},
    {-52453538, -36708911, -15136243, -966167437, 1073739175},
}};

const TELVO_AcosCoefTable_F16 f16telvoAcosCoef = {{
    {1403, 1012, 148, 10419, 1},
    {-800, -560, -231, -14718, 16384},
}};

/* pi/2 less one LSB. */
#define TELVO_ACOS_OFFSET_F32 0x3FFFFFFF

/* The arc sine kernel gets the table's rows and the square root to use. For an arc sine of
   -0x40000000 the difference is 0x7FFFFFFF, the largest F32; an offset of 0x40000000 would wrap it
   negative. */
F32 TELVO_Acos_F32(F32 x, const TELVO_AcosCoefTable_F32 *table) {
  return OXLEN_WrapS32((uint32_t)TELVO_ACOS_OFFSET_F32 - (uint32_t)telvo_asin_f32(x, table->coef, TELVO_Sqrt_F32));
}

F16 TELVO_Acos_F16(F16 x, const TELVO_AcosCoefTable_F16 *table) {
  /* Answered ahead of the kernel: 0x4000 minus an arc sine of -0x4000 is 0x8000, one past
     INT16_MAX. */
  if (x == INT16_MIN) return INT16_MAX;
  return KORA_Sub_F16(0x4000, telvo_asin_f16(x, table->coef, TELVO_Sqrt_F16));
}
