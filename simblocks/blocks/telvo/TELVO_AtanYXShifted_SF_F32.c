/* Angle of two phase-shifted Q31 signals; P1, P2 are the gains of their sum
 * and difference, P3, P4 the shifts, P5 the phase offset. */
#include "sf_block.h"
#include "telvo_atanyxshifted.h"

void TELVO_AtanYXShifted_w_F32(F32 in1, F32 in2, F32 p1, F32 p2, int32_t p3, int32_t p4, F32 p5, F32* out1) {
  TELVO_AtanYXShiftedParams_F32 params;
  params.kSum = p1;
  params.kDiff = p2;
  params.sumShift = (uint32_t)p3;
  params.diffShift = (uint32_t)p4;
  params.phaseOffset = p5;
  *out1 = TELVO_AtanYXShifted_F32(in1, in2, &params);
}

static void step(SfRecord* block) {
  TELVO_AtanYXShifted_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_PARAM(block, 1, F32),
                            SF_PARAM(block, 2, F32), SF_PARAM(block, 3, int32_t), SF_PARAM(block, 4, int32_t),
                            SF_PARAM(block, 5, F32), SF_OUT(block, 1, F32));
}

SF_BLOCK(TELVO_AtanYXShifted_SF_F32, TELVO_AtanYXShifted_w_F32, step,
         SF_PARAMS(SF_I32, SF_I32, SF_I32, SF_I32, SF_I32), SF_PORTS(SF_I32, SF_I32), SF_PORTS(SF_I32));
