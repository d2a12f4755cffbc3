/* The speed part shared by the speed loop and the field-weakening speed
 * loop: ramp the command, filter the measurement, control the difference. */
#ifndef PELTRA_SPEED_STEP_H
#define PELTRA_SPEED_STEP_H

#include "kora.h"
#include "runda_filterma.h"
#include "telvo_controllerpipaw.h"
#include "telvo_ramp.h"

/* Returned by value so that the debug callers can store the intermediate values while the plain
   callers use just the output. */
typedef struct peltra_speed_trace_f32 {
  F32 req, filt, error, output;
} peltra_speed_trace_f32;

/* req is the truncated Q15 value; the finer Q31 position remains in the ramp state. */
typedef struct peltra_speed_trace_f16 {
  F16 req, filt, error, output;
} peltra_speed_trace_f16;

typedef struct peltra_speed_trace_flt {
  FLT req, filt, error, output;
} peltra_speed_trace_flt;

/* Moves the ramp, filter and controller on by one step, so it must run once per control period. */
static inline peltra_speed_trace_f32 peltra_speed_step_f32(F32 speedCmd, F32 speedMeas, TELVO_RampParams_F32 *ramp,
                                                           RUNDA_FilterMAParams_F32 *filter,
                                                           TELVO_ControllerPIpAWParams_F32 *controller) {
  peltra_speed_trace_f32 t;
  t.req = TELVO_Ramp_F32(speedCmd, ramp);
  t.filt = RUNDA_FilterMA_F32(speedMeas, filter);
  /* Saturation keeps the sign of a large error: 0x60000000 minus -0x60000000 would wrap to a
     negative number, but is held at 0x7FFFFFFF. */
  t.error = KORA_SubSat_F32(t.req, t.filt);
  t.output = TELVO_ControllerPIpAW_F32(t.error, controller);
  return t;
}

/* The F16 command is ramped in Q31 and truncated back to Q15. */
static inline peltra_speed_trace_f16 peltra_speed_step_f16(F16 speedCmd, F16 speedMeas, TELVO_RampParams_F32 *ramp,
                                                           RUNDA_FilterMAParams_F16 *filter,
                                                           TELVO_ControllerPIpAWParams_F16 *controller) {
  peltra_speed_trace_f16 t;
  /* Ramping in Q31 lets slopes below one Q15 count add up: rising from zero by 0x4000 a call, req
     reaches 1 on the fourth call. */
  t.req = KORA_Trunc_F16F32(TELVO_Ramp_F32(KORA_ConvertPU_F32F16(speedCmd), ramp));
  t.filt = RUNDA_FilterMA_F16(speedMeas, filter);
  t.error = KORA_SubSat_F16(t.req, t.filt);
  t.output = TELVO_ControllerPIpAW_F16(t.error, controller);
  return t;
}

static inline peltra_speed_trace_flt peltra_speed_step_flt(FLT speedCmd, FLT speedMeas, TELVO_RampParams_FLT *ramp,
                                                           RUNDA_FilterMAParams_FLT *filter,
                                                           TELVO_ControllerPIpAWParams_FLT *controller) {
  peltra_speed_trace_flt t;
  t.req = TELVO_Ramp_FLT(speedCmd, ramp);
  t.filt = RUNDA_FilterMA_FLT(speedMeas, filter);
  /* No clamp here, unlike the fixed-point forms; the full difference reaches the controller. */
  t.error = t.req - t.filt;
  t.output = TELVO_ControllerPIpAW_FLT(t.error, controller);
  return t;
}

#endif
