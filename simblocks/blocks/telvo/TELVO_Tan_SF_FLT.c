/* Tangent of an angle in radians. */
#include "sf_block.h"
#include "telvo_tan.h"

/* Wraps the library's float tangent as a parameterless block; the coefficients are fixed here, not
   set per block. */
void TELVO_Tan_w_FLT(FLT in1, FLT* out1) { *out1 = TELVO_Tan_FLT(in1, &flttelvoTanCoef); }

static void step(SfRecord* block) { TELVO_Tan_w_FLT(SF_IN(block, 1, FLT), SF_OUT(block, 1, FLT)); }

SF_BLOCK(TELVO_Tan_SF_FLT, TELVO_Tan_w_FLT, step, SF_NO_PARAMS, SF_PORTS(SF_SGL), SF_PORTS(SF_SGL));
