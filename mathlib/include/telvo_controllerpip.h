/* Parallel PI controller: output = proportional part + integral part, the
 * integral by the trapezoidal rule. The integral saturates only at the
 * format's range; TELVO_ControllerPIpAW adds limits. */
#ifndef TELVO_CONTROLLERPIP_H
#define TELVO_CONTROLLERPIP_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Gain = fraction x 2^shift. The F16 integral is held in Q31. */
typedef struct TELVO_ControllerPIpParams_F32 {
  F32 kp;
  F32 ki;
  int16_t kpShift;
  int16_t kiShift;
  F32 integral;
  F32 prevError;
} TELVO_ControllerPIpParams_F32;

typedef struct TELVO_ControllerPIpParams_F16 {
  F16 kp;
  F16 ki;
  int16_t kpShift;
  int16_t kiShift;
  F32 integral;
  F16 prevError;
} TELVO_ControllerPIpParams_F16;

typedef struct TELVO_ControllerPIpParams_FLT {
  FLT kp;
  FLT ki;
  FLT integral;
  FLT prevError;
} TELVO_ControllerPIpParams_FLT;

F32 TELVO_ControllerPIp_F32(F32 error, TELVO_ControllerPIpParams_F32 *params);
F16 TELVO_ControllerPIp_F16(F16 error, TELVO_ControllerPIpParams_F16 *params);
FLT TELVO_ControllerPIp_FLT(FLT error, TELVO_ControllerPIpParams_FLT *params);

/* Clear integral and prevError; gains stay. */
void TELVO_ControllerPIpInit_F32(TELVO_ControllerPIpParams_F32 *params);
void TELVO_ControllerPIpInit_F16(TELVO_ControllerPIpParams_F16 *params);
void TELVO_ControllerPIpInit_FLT(TELVO_ControllerPIpParams_FLT *params);

/* Preset the integral to value (in the output's format), clear prevError. */
void TELVO_ControllerPIpSetState_F32(F32 value, TELVO_ControllerPIpParams_F32 *params);
void TELVO_ControllerPIpSetState_F16(F16 value, TELVO_ControllerPIpParams_F16 *params);
void TELVO_ControllerPIpSetState_FLT(FLT value, TELVO_ControllerPIpParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
