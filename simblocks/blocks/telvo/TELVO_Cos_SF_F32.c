/* Cosine of a Q31 angle. */
#include "sf_block.h"
#include "telvo_cos.h"

/* Evaluates the cosine with the coefficient set f32telvoCosCoef; the wrapper keeps nothing from
   one step to the next. */
void TELVO_Cos_w_F32(F32 in1, F32* out1) { *out1 = TELVO_Cos_F32(in1, &f32telvoCosCoef); }

static void step(SfRecord* block) { TELVO_Cos_w_F32(SF_IN(block, 1, F32), SF_OUT(block, 1, F32)); }

SF_BLOCK(TELVO_Cos_SF_F32, TELVO_Cos_w_F32, step, SF_NO_PARAMS, SF_PORTS(SF_I32), SF_PORTS(SF_I32));
