/* Sine (Out1) and cosine (Out2) of an angle in radians. */
#include "sf_block.h"
#include "telvo_sincos.h"

void TELVO_SinCos_w_FLT(FLT in1, FLT* out1, FLT* out2) {
  OXLEN_Vector2_FLT result;
  TELVO_SinCos_FLT(in1, &result, &flttelvoSinCosCoef);
  *out1 = result.first;
  *out2 = result.second;
}

static void step(SfRecord* block) {
  TELVO_SinCos_w_FLT(SF_IN(block, 1, FLT), SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT));
}

SF_BLOCK(TELVO_SinCos_SF_FLT, TELVO_SinCos_w_FLT, step, SF_NO_PARAMS, SF_PORTS(SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL));
