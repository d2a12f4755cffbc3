/* Sine (Out1) and cosine (Out2) of a Q15 angle. */
#include "sf_block.h"
#include "telvo_sincos.h"

/* One angle goes through a single library call per step, and the resulting pair is split over two
   scalar output ports. */
void TELVO_SinCos_w_F16(F16 in1, F16* out1, F16* out2) {
  OXLEN_Vector2_F16 result;
  TELVO_SinCos_F16(in1, &result, &f16telvoSinCosCoef);
  *out1 = result.first;
  *out2 = result.second;
}

static void step(SfRecord* block) {
  TELVO_SinCos_w_F16(SF_IN(block, 1, F16), SF_OUT(block, 1, F16), SF_OUT(block, 2, F16));
}

/* Both outputs are declared 16-bit because step accesses them as F16. */
SF_BLOCK(TELVO_SinCos_SF_F16, TELVO_SinCos_w_F16, step, SF_NO_PARAMS, SF_PORTS(SF_I16),
         SF_PORTS(SF_I16, SF_I16));
