/* Angle of two phase-shifted float signals; P1, P2 are the gains of their sum
 * and difference, P3 the phase offset (no shifts in float). */
#include "sf_block.h"
#include "telvo_atanyxshifted.h"

void TELVO_AtanYXShifted_w_FLT(FLT in1, FLT in2, FLT p1, FLT p2, FLT p3, FLT* out1) {
  TELVO_AtanYXShiftedParams_FLT params;
  params.kSum = p1;
  params.kDiff = p2;
  params.phaseOffset = p3;
  *out1 = TELVO_AtanYXShifted_FLT(in1, in2, &params);
}

static void step(SfRecord* block) {
  TELVO_AtanYXShifted_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_PARAM(block, 1, FLT),
                            SF_PARAM(block, 2, FLT), SF_PARAM(block, 3, FLT), SF_OUT(block, 1, FLT));
}

SF_BLOCK(TELVO_AtanYXShifted_SF_FLT, TELVO_AtanYXShifted_w_FLT, step, SF_PARAMS(SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL), SF_PORTS(SF_SGL));
