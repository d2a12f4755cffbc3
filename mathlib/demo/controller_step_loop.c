/*
 * Simulates a first-order plant under one controller and number format and records the response.
 * step_run sets up fresh state, then for each sample computes the error from the previous plant
 * output, runs the controller and moves the plant. The F16, F32 and FLT steps call the library,
 * while ideal_step evaluates the same law in double. Each step function returns the command in
 * real units along with the integral and limit flag, so the recorded responses can be compared
 * directly.
 */
#include "controller_step_loop.h"

#include <math.h>

#include "kora.h"
#include "telvo_controllerpidpaw.h"
#include "telvo_controllerpip.h"
#include "telvo_controllerpipaw.h"
#include "telvo_controllerpir.h"
#include "telvo_controllerpiraw.h"

/* The control law, in real units: kp 1.5, ki 0.046875 (per sample, on the
 * sum of two errors), kd 0.5 with a derivative pole of 0.25. The fixed-point
 * gains are fractions with shifts (kp 0.75 x 2, ki 0.75 x 2^-4); the
 * recurrent forms carry the same law as cc1 = kp + ki, cc2 = ki - kp, halved
 * with an output shift of 1. Every gain is a whole number of Q15 steps, so
 * the three formats hold the very same values. */
#define KP 1.5
#define KI 0.046875
/* 0.75 x 2^-4 = 0.046875, so the stored fraction is KI scaled up by 2^4 and this shift undoes it. */
#define KI_SHIFT (-4)
#define KD 0.5
#define DERIV_POLE 0.25
/* The share of the remaining distance to the command that the plant covers in each sample. */
#define PLANT_RATE 0.125

static double q31_value(int32_t v) { return ldexp((double)v, -31); }
static double q15_value(int16_t v) { return ldexp((double)v, -15); }
static int32_t q31_of(double v) {
  /* Rounds down, then saturates, because converting an out-of-range double to an integer is
     undefined. 1.0 scales to 2147483648 and becomes INT32_MAX, while -1.0 fits exactly as
     INT32_MIN. */
  double scaled = floor(ldexp(v, 31));
  return scaled >= 2147483647.0 ? INT32_MAX : scaled <= -2147483648.0 ? INT32_MIN : (int32_t)scaled;
}
static int16_t q15_of(double v) {
  /* Same scheme with 15 fraction bits: 0.75 becomes 24576, and 1.0 saturates to 32767. */
  double scaled = floor(ldexp(v, 15));
  return scaled >= 32767.0 ? INT16_MAX : scaled <= -32768.0 ? INT16_MIN : (int16_t)scaled;
}
static double clamp(double v, double lower, double upper) { return v > upper ? upper : v < lower ? lower : v; }

const char *step_controller_name(step_controller controller) {
  /* The order of the names must follow the step_controller values, which index the table
     unchecked. */
  static const char *const names[] = {"TELVO_ControllerPIp", "TELVO_ControllerPIpAW", "TELVO_ControllerPIr",
                                      "TELVO_ControllerPIrAW", "TELVO_ControllerPIDpAW"};
  return names[controller];
}

const char *step_format_name(step_format format) {
  static const char *const names[] = {"F16", "F32", "FLT", "ideal"};
  return names[format];
}

double step_setpoint(int sample) { return sample < STEP_DOWN_AT ? STEP_HIGH : STEP_LOW; }

double step_bound(step_format format) {
  /* The ideal format is the reference itself, so its bound is 0. */
  return format == STEP_F16   ? STEP_BOUND_F16
         : format == STEP_F32 ? STEP_BOUND_F32
         : format == STEP_FLT ? STEP_BOUND_FLT
                              : 0.0;
}

/* One controller of every kind and format; only the one in use is set up. */
typedef struct loop_state {
  /* set_up fills every one of these, whichever controller and format the run uses. Each call of a
     step function then changes only the block of its own controller. */
  TELVO_ControllerPIpParams_F16 pip16;
  TELVO_ControllerPIpParams_F32 pip32;
  TELVO_ControllerPIpParams_FLT pipf;
  TELVO_ControllerPIpAWParams_F16 pipaw16;
  TELVO_ControllerPIpAWParams_F32 pipaw32;
  TELVO_ControllerPIpAWParams_FLT pipawf;
  TELVO_ControllerPIrParams_F16 pir16;
  TELVO_ControllerPIrParams_F32 pir32;
  TELVO_ControllerPIrParams_FLT pirf;
  TELVO_ControllerPIrAWParams_F16 piraw16;
  TELVO_ControllerPIrAWParams_F32 piraw32;
  TELVO_ControllerPIrAWParams_FLT pirawf;
  TELVO_ControllerPIDpAWParams_F16 pid16;
  TELVO_ControllerPIDpAWParams_F32 pid32;
  TELVO_ControllerPIDpAWParams_FLT pidf;
  /* The ideal controller's state. */
  double integral, derivative, previous_error, acc;
} loop_state;

/* The initialisers are positional, so they depend on the field order of the library's parameter
   structs. The trailing zeros are starting state. */
static void set_up(loop_state *s) {
  /* The gains come out exact: kp = 0.75 x 32768 = 24576, ki = 0.046875 x 16 = 0.75 and so also
     24576, kd = 16384 and pole = 8192. */
  const int16_t kp = q15_of(KP / 2), ki = q15_of(ldexp(KI, -KI_SHIFT)), kd = q15_of(KD), pole = q15_of(DERIV_POLE);
  /* Halving keeps the recurrent gains below 1 in size: 1.546875 / 2 gives 25344 and -1.453125 / 2
     gives -23808. The output shift of 1 restores the factor of two. */
  const int16_t cc1 = q15_of((KP + KI) / 2), cc2 = q15_of((KI - KP) / 2);
  const int16_t limit = q15_of(STEP_LIMIT);
  TELVO_ControllerPIpParams_F16 pip16 = {kp, ki, 1, KI_SHIFT, 0, 0};
  /* Multiplying by 65536 moves a Q15 value to Q31 without changing what it stands for: 24576
     becomes 1610612736, still 0.75. Any int16_t times 65536 fits in 32 bits, so the product cannot
     overflow. */
  TELVO_ControllerPIpParams_F32 pip32 = {kp * 65536, ki * 65536, 1, KI_SHIFT, 0, 0};
  /* The float form takes the full gains and needs no shifts. */
  TELVO_ControllerPIpParams_FLT pipf = {(float)KP, (float)KI, 0.0f, 0.0f};
  /* The anti-windup parallel forms take the lower limit before the upper one. The limits come from
     the same Q15 value, so F16 and F32 clamp at the same level. */
  TELVO_ControllerPIpAWParams_F16 pipaw16 = {kp, ki, 1, KI_SHIFT, (int16_t)-limit, limit, 0, 0, 0};
  TELVO_ControllerPIpAWParams_F32 pipaw32 = {kp * 65536,    ki * 65536, 1, KI_SHIFT, -limit * 65536,
                                             limit * 65536, 0,          0, 0};
  TELVO_ControllerPIpAWParams_FLT pipawf = {(float)KP, (float)KI, (float)-STEP_LIMIT, (float)STEP_LIMIT, 0, 0, 0};
  TELVO_ControllerPIrParams_F16 pir16 = {cc1, cc2, 0, 0, 1};
  TELVO_ControllerPIrParams_F32 pir32 = {cc1 * 65536, cc2 * 65536, 0, 0, 1};
  TELVO_ControllerPIrParams_FLT pirf = {(float)(KP + KI), (float)(KI - KP), 0.0f, 0.0f};
  /* Here the order is the other way round: the upper limit precedes the lower one. Swapping them
     would leave an empty range. */
  TELVO_ControllerPIrAWParams_F16 piraw16 = {cc1, cc2, 0, 0, limit, (int16_t)-limit, 1};
  TELVO_ControllerPIrAWParams_F32 piraw32 = {cc1 * 65536, cc2 * 65536, 0, 0, limit * 65536, -limit * 65536, 1};
  /* The float version keeps the same upper-then-lower order, but without a shift at the end. */
  TELVO_ControllerPIrAWParams_FLT pirawf = {(float)(KP + KI),  (float)(KI - KP),  0, 0,
                                            (float)STEP_LIMIT, (float)-STEP_LIMIT};
  TELVO_ControllerPIDpAWParams_F16 pid16 = {kp, ki, kd, pole, 1, KI_SHIFT, 0, (int16_t)-limit, limit, 0, 0, 0, 0};
  TELVO_ControllerPIDpAWParams_F32 pid32 = {
      kp * 65536, ki * 65536, kd * 65536, pole * 65536, 1, KI_SHIFT, 0, -limit * 65536, limit * 65536, 0, 0, 0, 0};
  TELVO_ControllerPIDpAWParams_FLT pidf = {
      (float)KP, (float)KI, (float)KD, (float)DERIV_POLE, (float)-STEP_LIMIT, (float)STEP_LIMIT, 0, 0, 0, 0};
  s->pip16 = pip16;
  s->pip32 = pip32;
  s->pipf = pipf;
  s->pipaw16 = pipaw16;
  s->pipaw32 = pipaw32;
  s->pipawf = pipawf;
  s->pir16 = pir16;
  s->pir32 = pir32;
  s->pirf = pirf;
  s->piraw16 = piraw16;
  s->piraw32 = piraw32;
  s->pirawf = pirawf;
  s->pid16 = pid16;
  s->pid32 = pid32;
  s->pidf = pidf;
  /* Starting from zero makes the first sample see a previous error of 0, as the library states
     above do. */
  s->integral = s->derivative = s->previous_error = s->acc = 0.0;
}

/* The ideal law in double precision; the clamps in the library's order. */
static double ideal_step(step_controller controller, loop_state *s, double e, double *integral, int *flag) {
  double u;
  *flag = 0;
  switch (controller) {
    case STEP_PIP:
      /* The integral grows by KI times the sum of the current and previous error. A first error of
         0.5 adds 0.0234375, and the command becomes 0.75 + 0.0234375 = 0.7734375. */
      s->integral += KI * (e + s->previous_error);
      u = KP * e + s->integral;
      break;
    case STEP_PIPAW:
    case STEP_PIDPAW:
      /* The integral is clamped before it enters the sum, so it cannot wind up beyond the limit
         while the output is saturated. */
      s->integral = clamp(s->integral + KI * (e + s->previous_error), -STEP_LIMIT, STEP_LIMIT);
      /* The derivative keeps a quarter of its last value and adds KD times the change of error.
         The PI case forces it to 0, which lets both cases share the sum below. */
      s->derivative = controller == STEP_PIDPAW ? KD * (e - s->previous_error) + DERIV_POLE * s->derivative : 0.0;
      u = KP * e + s->integral + s->derivative;
      /* The flag looks at the sum before the clamp and is also set when the sum lands exactly on a
         limit. A clamp of the integral alone does not set it. */
      if (u >= STEP_LIMIT || u <= -STEP_LIMIT) *flag = 1;
      u = clamp(u, -STEP_LIMIT, STEP_LIMIT);
      break;
    case STEP_PIR:
      /* Adds the change of the parallel form's output, KP * (e - previous) + KI * (e + previous),
         regrouped by error. A first error of 0.5 gives 1.546875 x 0.5 = 0.7734375, the same as the
         parallel form. */
      s->acc += (KP + KI) * e + (KI - KP) * s->previous_error;
      u = s->acc;
      break;
    default:
      /* The clamped value is stored back, so the next step starts from the limit and leaves it as
         soon as the increments change sign. No flag is raised in this case. */
      s->acc = clamp(s->acc + (KP + KI) * e + (KI - KP) * s->previous_error, -STEP_LIMIT, STEP_LIMIT);
      u = s->acc;
      break;
  }
  /* Has to come after the switch, because the cases above still need the error of the sample
     before. */
  s->previous_error = e;
  *integral = controller == STEP_PIR || controller == STEP_PIRAW ? s->acc : s->integral;
  return u;
}

static double f32_step(step_controller controller, loop_state *s, double r, double y, double *integral, int *flag) {
  /* Setpoint and output are quantised separately and then subtracted with saturation, so an error
     beyond the Q31 range sticks at its end instead of wrapping to the opposite sign. */
  F32 e = KORA_SubSat_F32(q31_of(r), q31_of(y));
  F32 u;
  *flag = 0;
  switch (controller) {
    case STEP_PIP:
      /* This controller offers no limit flag here, so the 0 set above stands; the same holds for
         both recurrent forms. */
      u = TELVO_ControllerPIp_F32(e, &s->pip32);
      *integral = q31_value(s->pip32.integral);
      break;
    case STEP_PIPAW:
      u = TELVO_ControllerPIpAW_F32(e, &s->pipaw32);
      *integral = q31_value(s->pipaw32.integral);
      *flag = s->pipaw32.limitFlag;
      break;
    case STEP_PIR:
      /* The accumulator is kept at half scale because its gains were halved. Scaling by the shift
         of 1 doubles it, which makes the recorded integral comparable with the ideal one. */
      u = TELVO_ControllerPIr_F32(e, &s->pir32);
      *integral = ldexp(q31_value(s->pir32.acc), s->pir32.shift);
      break;
    case STEP_PIRAW:
      u = TELVO_ControllerPIrAW_F32(e, &s->piraw32);
      *integral = ldexp(q31_value(s->piraw32.acc), s->piraw32.shift);
      break;
    /* The default stands for the PID controller here, whereas in ideal_step it stands for the
       recurrent anti-windup form. A new controller kind needs its own case in all four step
       functions. */
    default:
      u = TELVO_ControllerPIDpAW_F32(e, &s->pid32);
      *integral = q31_value(s->pid32.integral);
      *flag = s->pid32.limitFlag;
      break;
  }
  return q31_value(u);
}

static double f16_step(step_controller controller, loop_state *s, double r, double y, double *integral, int *flag) {
  /* The F16 controllers see an error of 15 fraction bits, each operand rounded down before the
     subtraction. */
  F16 e = KORA_SubSat_F16(q15_of(r), q15_of(y));
  F16 u;
  *flag = 0;
  switch (controller) {
    case STEP_PIP:
      /* Error and command are 16 bits wide, but the integral is read as Q31, as in the F32
         version. */
      u = TELVO_ControllerPIp_F16(e, &s->pip16);
      *integral = q31_value(s->pip16.integral);
      break;
    case STEP_PIPAW:
      u = TELVO_ControllerPIpAW_F16(e, &s->pipaw16);
      *integral = q31_value(s->pipaw16.integral);
      *flag = s->pipaw16.limitFlag;
      break;
    case STEP_PIR:
      /* Despite the F16 input, the accumulator is also read as Q31 and doubled by the shift to
         undo the halved gains. */
      u = TELVO_ControllerPIr_F16(e, &s->pir16);
      *integral = ldexp(q31_value(s->pir16.acc), s->pir16.shift);
      break;
    case STEP_PIRAW:
      u = TELVO_ControllerPIrAW_F16(e, &s->piraw16);
      *integral = ldexp(q31_value(s->piraw16.acc), s->piraw16.shift);
      break;
    default:
      u = TELVO_ControllerPIDpAW_F16(e, &s->pid16);
      *integral = q31_value(s->pid16.integral);
      *flag = s->pid16.limitFlag;
      break;
  }
  return q15_value(u);
}

static double flt_step(step_controller controller, loop_state *s, double r, double y, double *integral, int *flag) {
  /* Both operands are rounded to float before the subtraction, so the controller works on a
     single-precision error, not on a rounded double one. */
  float e = (float)r - (float)y;
  float u;
  *flag = 0;
  switch (controller) {
    case STEP_PIP:
      u = TELVO_ControllerPIp_FLT(e, &s->pipf);
      *integral = s->pipf.integral;
      break;
    case STEP_PIPAW:
      u = TELVO_ControllerPIpAW_FLT(e, &s->pipawf);
      *integral = s->pipawf.integral;
      *flag = s->pipawf.limitFlag;
      break;
    case STEP_PIR:
      /* The float gains were not halved, so the accumulator is already in real units and is
         recorded without a shift. */
      u = TELVO_ControllerPIr_FLT(e, &s->pirf);
      *integral = s->pirf.acc;
      break;
    case STEP_PIRAW:
      u = TELVO_ControllerPIrAW_FLT(e, &s->pirawf);
      *integral = s->pirawf.acc;
      break;
    default:
      /* As in the fixed-point versions, the default is the PID controller, and its limit flag is
         passed on. */
      u = TELVO_ControllerPIDpAW_FLT(e, &s->pidf);
      *integral = s->pidf.integral;
      *flag = s->pidf.limitFlag;
      break;
  }
  return u;
}

/* Runs one closed loop from rest over STEP_SAMPLES samples and fills the arrays of the response.
   Each call has its own state, so runs do not affect one another and may come in any order. */
void step_run(step_controller controller, step_format format, step_response *response) {
  loop_state s;
  /* The plant is simulated in double for every format, so differences between responses come from
     the controller and the conversions around it. */
  double y = 0.0;
  int k;
  set_up(&s);
  for (k = 0; k < STEP_SAMPLES; ++k) {
    /* The controller sees the output left by the previous sample; the plant moves only after the
       command is known. */
    double r = step_setpoint(k), u, integral;
    int flag;
    switch (format) {
      case STEP_F16:
        u = f16_step(controller, &s, r, y, &integral, &flag);
        break;
      case STEP_F32:
        u = f32_step(controller, &s, r, y, &integral, &flag);
        break;
      case STEP_FLT:
        u = flt_step(controller, &s, r, y, &integral, &flag);
        break;
      default:
        /* The ideal law gets the error in double, without quantisation or saturation of its
           operands. */
        u = ideal_step(controller, &s, r - y, &integral, &flag);
        break;
    }
    /* The actuator saturates whatever the controller asks. */
    y += PLANT_RATE * (clamp(u, -STEP_LIMIT, STEP_LIMIT) - y);
    /* Records the output after the plant has moved, so entry k already includes the effect of
       command k. From rest, a command of 0.4 within the limits gives 0.125 x 0.4 = 0.05. */
    response->output[k] = y;
    /* The command is recorded as the controller gave it, before the actuator clamp, so the forms
       without limits can show values beyond STEP_LIMIT. */
    response->command[k] = u;
    response->integral[k] = integral;
    response->limitFlag[k] = flag;
  }
}
