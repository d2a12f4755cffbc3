/* Fixed-point sine and its tables. */
#include "telvo_sin.h"

#include "telvo_sin_kernel.h"

/* Highest power first in Q31: the factors of x^9, x^7, x^5, x^3 and x, each halved. */
const TELVO_SinCoefTable_F32 f32telvoSinCoef = {{188656, -5026995, 85557806, -693608168, 1686634013}};
/* The last is 18704 / 32768 = 0.5708, as the kernel adds x itself. */
const TELVO_SinCoefTable_F16 f16telvoSinCoef = {{-142, 2604, -21165, 18704}};

F32 TELVO_Sin_F32(F32 angle, const TELVO_SinCoefTable_F32 *table) { return telvo_sin_f32(angle, table->coef); }

F16 TELVO_Sin_F16(F16 angle, const TELVO_SinCoefTable_F16 *table) { return telvo_sin_f16(angle, table->coef); }
