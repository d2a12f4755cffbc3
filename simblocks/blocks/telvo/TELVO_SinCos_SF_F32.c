/* Sine (Out1) and cosine (Out2) of a Q31 angle. */
#include "sf_block.h"
#include "telvo_sincos.h"

/* A local pair receives both results of one library call before they are copied to the separate
   output ports. */
void TELVO_SinCos_w_F32(F32 in1, F32* out1, F32* out2) {
  OXLEN_Vector2_F32 result;
  TELVO_SinCos_F32(in1, &result, &f32telvoSinCosCoef);
  *out1 = result.first;
  *out2 = result.second;
}

static void step(SfRecord* block) {
  TELVO_SinCos_w_F32(SF_IN(block, 1, F32), SF_OUT(block, 1, F32), SF_OUT(block, 2, F32));
}

/* The port types must match the F32 accesses in step, hence 32-bit throughout. */
SF_BLOCK(TELVO_SinCos_SF_F32, TELVO_SinCos_w_F32, step, SF_NO_PARAMS, SF_PORTS(SF_I32),
         SF_PORTS(SF_I32, SF_I32));
