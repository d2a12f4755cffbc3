/* Sign of a Q31 value: the most negative value, 0 or the largest value. */
#include "sf_block.h"
#include "telvo_sign.h"

void TELVO_Sign_w_F32(F32 in1, F32* out1) { *out1 = TELVO_Sign_F32(in1); }

static void step(SfRecord* block) { TELVO_Sign_w_F32(SF_IN(block, 1, F32), SF_OUT(block, 1, F32)); }

SF_BLOCK(TELVO_Sign_SF_F32, TELVO_Sign_w_F32, step, SF_NO_PARAMS, SF_PORTS(SF_I32), SF_PORTS(SF_I32));
