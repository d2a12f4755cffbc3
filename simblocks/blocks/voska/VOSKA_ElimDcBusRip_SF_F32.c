/* DC-bus ripple elimination: the alpha/beta voltage (In1, In2) scaled by the
 * modulation index P1 over half the measured DC-bus voltage (In3), to Out1
 * and Out2. The parameter comes after the output pointers. */
#include "sf_block.h"
#include "voska_elimdcbusrip.h"

void VOSKA_ElimDcBusRip_w_F32(F32 in1, F32 in2, F32 in3, F32* out1, F32* out2, F32 p1) {
  OXLEN_Vector2_F32 voltage = {in1, in2};
  OXLEN_Vector2_F32 result;
  VOSKA_ElimDcBusRipParams_F32 params;
  /* By name: the record's field order is the library's own. */
  params.modIndex = p1;
  params.dcBusVoltage = in3;
  VOSKA_ElimDcBusRip_F32(&result, &voltage, &params);
  *out1 = result.first;
  *out2 = result.second;
}

static void step(SfRecord* block) {
  VOSKA_ElimDcBusRip_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_IN(block, 3, F32),
                           SF_OUT(block, 1, F32), SF_OUT(block, 2, F32), SF_PARAM(block, 1, F32));
}

SF_BLOCK(VOSKA_ElimDcBusRip_SF_F32, VOSKA_ElimDcBusRip_w_F32, step, SF_PARAMS(SF_I32),
         SF_PORTS(SF_I32, SF_I32, SF_I32), SF_PORTS(SF_I32, SF_I32));
