/* Recurrent (incremental) PI controller: u(k) = u(k-1) + cc1 e(k) + cc2 e(k-1).
 * The accumulator holds the output scaled by 2^-shift, so coefficients above
 * 1.0 fit the fractional formats. */
#ifndef TELVO_CONTROLLERPIR_H
#define TELVO_CONTROLLERPIR_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* shift: 0..31 (F32), 0..16 (F16). */
typedef struct TELVO_ControllerPIrParams_F32 {
  F32 cc1;
  F32 cc2;
  F32 acc;
  F32 prevError;
  uint16_t shift;
} TELVO_ControllerPIrParams_F32;

typedef struct TELVO_ControllerPIrParams_F16 {
  F16 cc1;
  F16 cc2;
  F32 acc;
  F16 prevError;
  uint16_t shift;
} TELVO_ControllerPIrParams_F16;

typedef struct TELVO_ControllerPIrParams_FLT {
  FLT cc1;
  FLT cc2;
  FLT acc;
  FLT prevError;
} TELVO_ControllerPIrParams_FLT;

F32 TELVO_ControllerPIr_F32(F32 error, TELVO_ControllerPIrParams_F32 *params);
F16 TELVO_ControllerPIr_F16(F16 error, TELVO_ControllerPIrParams_F16 *params);
FLT TELVO_ControllerPIr_FLT(FLT error, TELVO_ControllerPIrParams_FLT *params);

/* Clear acc and prevError. */
void TELVO_ControllerPIrInit_F32(TELVO_ControllerPIrParams_F32 *params);
void TELVO_ControllerPIrInit_F16(TELVO_ControllerPIrParams_F16 *params);
void TELVO_ControllerPIrInit_FLT(TELVO_ControllerPIrParams_FLT *params);

/* Preset acc so that the output continues from value; clear prevError. */
void TELVO_ControllerPIrSetState_F32(F32 value, TELVO_ControllerPIrParams_F32 *params);
void TELVO_ControllerPIrSetState_F16(F16 value, TELVO_ControllerPIrParams_F16 *params);
void TELVO_ControllerPIrSetState_FLT(FLT value, TELVO_ControllerPIrParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
