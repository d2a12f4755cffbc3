/* Arc sine of a Q31 value. */
#include "sf_block.h"
#include "telvo_asin.h"

/* Evaluates the arc sine with the coefficient set f32telvoAsinCoef; the wrapper keeps nothing from
   one step to the next. */
void TELVO_Asin_w_F32(F32 in1, F32* out1) { *out1 = TELVO_Asin_F32(in1, &f32telvoAsinCoef); }

static void step(SfRecord* block) { TELVO_Asin_w_F32(SF_IN(block, 1, F32), SF_OUT(block, 1, F32)); }

SF_BLOCK(TELVO_Asin_SF_F32, TELVO_Asin_w_F32, step, SF_NO_PARAMS, SF_PORTS(SF_I32), SF_PORTS(SF_I32));
