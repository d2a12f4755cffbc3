/* Sine of a Q15 angle. */
#include "sf_block.h"
#include "telvo_sin.h"

/* Binds the library's F16 sine and its coefficient set to a block with one input and one output. */
void TELVO_Sin_w_F16(F16 in1, F16* out1) { *out1 = TELVO_Sin_F16(in1, &f16telvoSinCoef); }

static void step(SfRecord* block) { TELVO_Sin_w_F16(SF_IN(block, 1, F16), SF_OUT(block, 1, F16)); }

SF_BLOCK(TELVO_Sin_SF_F16, TELVO_Sin_w_F16, step, SF_NO_PARAMS, SF_PORTS(SF_I16), SF_PORTS(SF_I16));
