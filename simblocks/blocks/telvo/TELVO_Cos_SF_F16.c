/* Cosine of a Q15 angle. */
#include "sf_block.h"
#include "telvo_cos.h"

/* Evaluates the cosine with the coefficient set f16telvoCosCoef; the wrapper keeps nothing from
   one step to the next. */
void TELVO_Cos_w_F16(F16 in1, F16* out1) { *out1 = TELVO_Cos_F16(in1, &f16telvoCosCoef); }

static void step(SfRecord* block) { TELVO_Cos_w_F16(SF_IN(block, 1, F16), SF_OUT(block, 1, F16)); }

SF_BLOCK(TELVO_Cos_SF_F16, TELVO_Cos_w_F16, step, SF_NO_PARAMS, SF_PORTS(SF_I16), SF_PORTS(SF_I16));
