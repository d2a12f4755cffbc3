/* DC-bus ripple elimination: each alpha/beta component x becomes
 * x modIndex / (dcBusVoltage / 2), limited to [-1, 1]. The output record must
 * not be the input record. */
#ifndef VOSKA_ELIMDCBUSRIP_H
#define VOSKA_ELIMDCBUSRIP_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* dcBusVoltage in the scale of the alpha/beta voltages. */
typedef struct VOSKA_ElimDcBusRipParams_F32 {
  F32 dcBusVoltage;
  F32 modIndex;
} VOSKA_ElimDcBusRipParams_F32;

typedef struct VOSKA_ElimDcBusRipParams_F16 {
  F16 dcBusVoltage;
  F16 modIndex;
} VOSKA_ElimDcBusRipParams_F16;

typedef struct VOSKA_ElimDcBusRipParams_FLT {
  FLT dcBusVoltage;
  FLT modIndex;
} VOSKA_ElimDcBusRipParams_FLT;

/* F32 and FLT: a voltage too small to divide by gives the sign of each
 * scaled component; a negative voltage saturates every output to the sign of
 * its input. F16 divides by an odd divisor, so a vanishing voltage saturates
 * all but the smallest inputs. */
void VOSKA_ElimDcBusRip_F32(OXLEN_Vector2_F32 *out, const OXLEN_Vector2_F32 *in,
                            const VOSKA_ElimDcBusRipParams_F32 *params);
void VOSKA_ElimDcBusRip_F16(OXLEN_Vector2_F16 *out, const OXLEN_Vector2_F16 *in,
                            const VOSKA_ElimDcBusRipParams_F16 *params);
void VOSKA_ElimDcBusRip_FLT(OXLEN_Vector2_FLT *out, const OXLEN_Vector2_FLT *in,
                            const VOSKA_ElimDcBusRipParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
