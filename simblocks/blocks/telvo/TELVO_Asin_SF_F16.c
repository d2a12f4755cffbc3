/* Arc sine of a Q15 value. */
#include "sf_block.h"
#include "telvo_asin.h"

/* Evaluates the arc sine with the coefficient set f16telvoAsinCoef; the wrapper keeps nothing from
   one step to the next. */
void TELVO_Asin_w_F16(F16 in1, F16* out1) { *out1 = TELVO_Asin_F16(in1, &f16telvoAsinCoef); }

static void step(SfRecord* block) { TELVO_Asin_w_F16(SF_IN(block, 1, F16), SF_OUT(block, 1, F16)); }

SF_BLOCK(TELVO_Asin_SF_F16, TELVO_Asin_w_F16, step, SF_NO_PARAMS, SF_PORTS(SF_I16), SF_PORTS(SF_I16));
