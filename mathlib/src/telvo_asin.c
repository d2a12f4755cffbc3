/* Fixed-point arc sine and its tables. */
#include "telvo_asin.h"

#include "telvo_asin_kernel.h"
#include "telvo_sqrt.h"

/* Coefficients run from the fourth power down to the constant. Rows 1 and 2, both for the root,
   differ only in their last two. */
const TELVO_AsinCoefTable_F32 f32telvoAsinCoef = {{
    {91918582, 66340080, 9729967, 682829947, 12751},
    {-52453538, -36708911, -15136243, -964576326, 1073630175},
    {-52453538, -36708911, -15136243, -966167437, 1073739175},
}};

const TELVO_AsinCoefTable_F16 f16telvoAsinCoef = {{
    {1403, 1012, 148, 10419, 1},
    {-800, -560, -231, -14718, 16384},
}};

F32 TELVO_Asin_F32(F32 x, const TELVO_AsinCoefTable_F32 *table) {
  return telvo_asin_f32(x, table->coef, TELVO_Sqrt_F32);
}

F16 TELVO_Asin_F16(F16 x, const TELVO_AsinCoefTable_F16 *table) {
  /* Negating -32768 does not fit F16, and -0x4000 is exactly -pi/2 in this scale. */
  if (x == INT16_MIN) return -0x4000;
  return telvo_asin_f16(x, table->coef, TELVO_Sqrt_F16);
}
