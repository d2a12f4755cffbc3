/* Float cosine and its table. */
#include "telvo_cos.h"

#include "telvo_sin_kernel.h"

/* Highest power first: the factors of y^7, y^5 and y^3; y itself has factor 1. */
const TELVO_CosCoefTable_FLT flttelvoCosCoef = {{-0.000184881399f, 0.00831189938f, -0.16665554f}};

FLT TELVO_Cos_FLT(FLT angle, const TELVO_CosCoefTable_FLT *table) { return telvo_cos_flt(angle, table->coef); }
