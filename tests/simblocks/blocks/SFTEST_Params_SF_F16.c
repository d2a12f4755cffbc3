/* A test block with the parameter shapes and port widths the frame must
 * handle: P1 a scalar int16, P2 a vector of int32 (read at its first
 * element), P3 a scalar uint16; In1 a scalar, In2 a vector of 4.
 * Out1 = In1 + P1 + P2(1) + P3; Out2 = In2. */
#include "sf_block.h"

void SFTEST_Params_w_F16(int16_t in1, const int32_t* in2, int16_t p1, const int32_t* p2, uint16_t p3,
                         int32_t* out1, int32_t* out2) {
  int k;
  /* Wraps in 32 bits, so that saturated parameters show as they are. */
  *out1 = (int32_t)((uint32_t)in1 + (uint32_t)p1 + (uint32_t)p3 + (uint32_t)p2[0]);
  for (k = 0; k < 4; ++k) out2[k] = in2[k];
}

static void step(SfRecord* block) {
  SFTEST_Params_w_F16(SF_IN(block, 1, int16_t), SF_IN_PTR(block, 2, int32_t), SF_PARAM(block, 1, int16_t),
                      SF_PARAM_PTR(block, 2, int32_t), SF_PARAM(block, 3, uint16_t),
                      SF_OUT(block, 1, int32_t), SF_OUT(block, 2, int32_t));
}

SF_BLOCK(SFTEST_Params_SF_F16, SFTEST_Params_w_F16, step,
         SF_PARAMS(SF_I16, SF_VECTOR_PARAM(SF_TYPE_INT32), SF_U16),
         SF_PORTS(SF_I16, SF_VECTOR(SF_TYPE_INT32, 4)), SF_PORTS(SF_I32, SF_VECTOR(SF_TYPE_INT32, 4)));
