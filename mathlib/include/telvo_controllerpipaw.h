/* Parallel PI controller with anti-windup: the integral part and the output
 * are clamped to [lowerLimit, upperLimit], and limitFlag tells the caller
 * that the output was limited. The speed and field-weakening loops embed
 * this structure. */
#ifndef TELVO_CONTROLLERPIPAW_H
#define TELVO_CONTROLLERPIPAW_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TELVO_ControllerPIpAWParams_F32 {
  F32 kp;
  F32 ki;
  int16_t kpShift;
  int16_t kiShift;
  F32 lowerLimit;
  F32 upperLimit;
  F32 integral;
  F32 prevError;
  int16_t limitFlag;
} TELVO_ControllerPIpAWParams_F32;

/* Limits in Q15, the integral in Q31. */
typedef struct TELVO_ControllerPIpAWParams_F16 {
  F16 kp;
  F16 ki;
  int16_t kpShift;
  int16_t kiShift;
  F16 lowerLimit;
  F16 upperLimit;
  F32 integral;
  F16 prevError;
  int16_t limitFlag;
} TELVO_ControllerPIpAWParams_F16;

typedef struct TELVO_ControllerPIpAWParams_FLT {
  FLT kp;
  FLT ki;
  FLT lowerLimit;
  FLT upperLimit;
  FLT integral;
  FLT prevError;
  int16_t limitFlag;
} TELVO_ControllerPIpAWParams_FLT;

/* The limits are not checked for order: with lowerLimit > upperLimit the
 * order of the clamping steps decides the result. */
F32 TELVO_ControllerPIpAW_F32(F32 error, TELVO_ControllerPIpAWParams_F32 *params);
F16 TELVO_ControllerPIpAW_F16(F16 error, TELVO_ControllerPIpAWParams_F16 *params);
FLT TELVO_ControllerPIpAW_FLT(FLT error, TELVO_ControllerPIpAWParams_FLT *params);

/* Clear integral and prevError; gains, limits and limitFlag stay. */
void TELVO_ControllerPIpAWInit_F32(TELVO_ControllerPIpAWParams_F32 *params);
void TELVO_ControllerPIpAWInit_F16(TELVO_ControllerPIpAWParams_F16 *params);
void TELVO_ControllerPIpAWInit_FLT(TELVO_ControllerPIpAWParams_FLT *params);

/* Preset the integral to value clamped to the limits (upper bound first),
 * clear prevError; limitFlag stays. */
void TELVO_ControllerPIpAWSetState_F32(F32 value, TELVO_ControllerPIpAWParams_F32 *params);
void TELVO_ControllerPIpAWSetState_F16(F16 value, TELVO_ControllerPIpAWParams_F16 *params);
void TELVO_ControllerPIpAWSetState_FLT(FLT value, TELVO_ControllerPIpAWParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
