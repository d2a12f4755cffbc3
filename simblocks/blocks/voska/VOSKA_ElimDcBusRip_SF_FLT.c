/* DC-bus ripple elimination: the alpha/beta voltage (In1, In2) scaled by the
 * modulation index P1 over half the measured DC-bus voltage (In3), to Out1
 * and Out2. The parameter comes after the output pointers. */
#include "sf_block.h"
#include "voska_elimdcbusrip.h"

void VOSKA_ElimDcBusRip_w_FLT(FLT in1, FLT in2, FLT in3, FLT* out1, FLT* out2, FLT p1) {
  OXLEN_Vector2_FLT voltage = {in1, in2};
  OXLEN_Vector2_FLT result;
  VOSKA_ElimDcBusRipParams_FLT params;
  /* By name: the record's field order is the library's own. */
  params.modIndex = p1;
  params.dcBusVoltage = in3;
  VOSKA_ElimDcBusRip_FLT(&result, &voltage, &params);
  *out1 = result.first;
  *out2 = result.second;
}

static void step(SfRecord* block) {
  VOSKA_ElimDcBusRip_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT),
                           SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT), SF_PARAM(block, 1, FLT));
}

SF_BLOCK(VOSKA_ElimDcBusRip_SF_FLT, VOSKA_ElimDcBusRip_w_FLT, step, SF_PARAMS(SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL), SF_PORTS(SF_SGL, SF_SGL));
