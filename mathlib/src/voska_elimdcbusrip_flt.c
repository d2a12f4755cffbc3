/*
 * Multiplies both components by the modulation index and divides by half the bus voltage, so that
 * changes in that voltage cancel out. A voltage near zero skips the division and uses the
 * products' signs.
 */
#include "voska_elimdcbusrip.h"

#include "telvo_sign.h"

/* The largest subnormal (0x007FFFFF): below it the voltage counts as zero. */
#define VOSKA_LARGEST_SUBNORMAL 0x1.fffffcp-127f

static FLT scaled_component_flt(FLT x, FLT p, FLT halfVoltage) {
  FLT magnitude = p < 0.0f ? -p : p;
  /* The strict comparison keeps the quotient below 1: 0.2 over 0.4 gives 0.5, while 0.4 over 0.4
     takes the limit. A NaN on either side takes it too. */
  if (halfVoltage > magnitude) return p / halfVoltage;
  return x < 0.0f ? -1.0f : 1.0f;
}

void VOSKA_ElimDcBusRip_FLT(OXLEN_Vector2_FLT *out, const OXLEN_Vector2_FLT *in,
                            const VOSKA_ElimDcBusRipParams_FLT *params) {
  FLT pAlpha = params->modIndex * in->first;
  FLT pBeta = params->modIndex * in->second;
  FLT halfVoltage;
  if (params->dcBusVoltage >= -VOSKA_LARGEST_SUBNORMAL && params->dcBusVoltage <= VOSKA_LARGEST_SUBNORMAL) {
    out->first = TELVO_Sign_FLT(pAlpha);
    out->second = TELVO_Sign_FLT(pBeta);
    return;
  }
  halfVoltage = params->dcBusVoltage * 0.5f;
  out->first = scaled_component_flt(in->first, pAlpha, halfVoltage);
  out->second = scaled_component_flt(in->second, pBeta, halfVoltage);
}
