/* Angle of two phase-shifted Q15 signals; P1, P2 are the gains of their sum
 * and difference, P3, P4 the shifts, P5 the phase offset. */
#include "sf_block.h"
#include "telvo_atanyxshifted.h"

void TELVO_AtanYXShifted_w_F16(F16 in1, F16 in2, F16 p1, F16 p2, int16_t p3, int16_t p4, F16 p5, F16* out1) {
  TELVO_AtanYXShiftedParams_F16 params;
  params.kSum = p1;
  params.kDiff = p2;
  params.sumShift = (uint16_t)p3;
  params.diffShift = (uint16_t)p4;
  params.phaseOffset = p5;
  *out1 = TELVO_AtanYXShifted_F16(in1, in2, &params);
}

static void step(SfRecord* block) {
  TELVO_AtanYXShifted_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_PARAM(block, 1, F16),
                            SF_PARAM(block, 2, F16), SF_PARAM(block, 3, int16_t), SF_PARAM(block, 4, int16_t),
                            SF_PARAM(block, 5, F16), SF_OUT(block, 1, F16));
}

SF_BLOCK(TELVO_AtanYXShifted_SF_F16, TELVO_AtanYXShifted_w_F16, step,
         SF_PARAMS(SF_I16, SF_I16, SF_I16, SF_I16, SF_I16), SF_PORTS(SF_I16, SF_I16), SF_PORTS(SF_I16));
