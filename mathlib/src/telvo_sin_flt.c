/* Float sine and its table. */
#include "telvo_sin.h"

#include "telvo_sin_kernel.h"

const TELVO_SinCoefTable_FLT flttelvoSinCoef = {{-0.000184881399f, 0.00831189938f, -0.16665554f}};

/* One fold, pi - |angle|, keeps the polynomial in range: 3.0 is evaluated at 0.1416. */
FLT TELVO_Sin_FLT(FLT angle, const TELVO_SinCoefTable_FLT *table) { return telvo_sin_flt(angle, table->coef); }
