/* Float sine-cosine pair and its table. */
#include "telvo_sincos.h"

#include "telvo_sin_kernel.h"

const TELVO_SinCosCoefTable_FLT flttelvoSinCosCoef = {{-0.000184881399f, 0.00831189938f, -0.16665554f}};

void TELVO_SinCos_FLT(FLT angle, OXLEN_Vector2_FLT *out, const TELVO_SinCosCoefTable_FLT *table) {
  out->first = telvo_sin_flt(angle, table->coef);
  /* Unlike the fixed-point form, no quarter turn is added, since a float angle does not wrap at
     pi. */
  out->second = telvo_cos_flt(angle, table->coef);
}
