/* Vectors of the fixed-point field weakening and its speed loop: runs of
 * calls with fresh parameters, every debug field in the digest. */
#include "peltra_fw.h"
#include "peltra_fwspeedloop.h"
#include "peltra_vectors.h"

/* Drives the field weakening and the speed loop that contains it, in F32 and F16, through four
   sweeps of 4096 calls. Every 64 calls the parameters are drawn anew and a SetState call gives the
   loop a random start; in between, the state carries from call to call, so an early deviation also
   shows in later cases. The feedback values reach the loop through pointers in its parameters to
   locals that are rewritten before each call. All values come from one sequence per sweep, so
   adding, removing or reordering a draw changes the operands of the cases after it. */
static void fw_run32(void) {
  uint32_t k;
  F32 iq = 0, uqReq = 0, uqLim = 0;
  PELTRA_FWParams_F32 p;
  OXLEN_Vector2_F32 v = {0, 0};
  p.iqFbck = &iq;
  p.uqReq = &uqReq;
  p.uqLim = &uqLim;
  oxvec_sweep_begin("PELTRA_FW_F32", PELTRA_VEC_STEPS);
  for (k = 0; k < PELTRA_VEC_STEPS; ++k) {
    F32 amp = oxvec_pick32(), speed = oxvec_pick32();
    /* True at k = 0 too, so p, which has no initializer, gets its parameters before the first
       call; 4096 / 64 gives 64 parameter sets per sweep. */
    if (k % PELTRA_VEC_RUN == 0) {
      p.fwFilter.windowShift = (uint16_t)peltra_vec_in(0, 12);
      peltra_vec_pipaw32(&p.fwController);
      /* Masks the two's-complement bits of the drawn limit (0 or negative), then negates, which
         leaves -0x3FFFFFFF to 0. The magnitude is not kept: -5 is 0xFFFFFFFB, masked 0x3FFFFFFB,
         and becomes -0x3FFFFFFB. */
      p.fwController.lowerLimit = -(p.fwController.lowerLimit & 0x3FFFFFFF);
      /* Replaces the drawn limit, so the output range is negative or zero; it must follow
         peltra_vec_pipaw32, which writes both limits. */
      p.fwController.upperLimit = 0;
      /* Drawn into locals because C leaves the evaluation order of arguments open, and two draws
         inside the call could swap between compilers. */
      F32 filter = oxvec_pick32(), integral = oxvec_pick32();
      PELTRA_FWSetState_F32(filter, integral, &p);
    }
    /* Seen by the call through p.iqFbck, p.uqReq and p.uqLim; the case line lists only amp and
       speed as operands. */
    iq = oxvec_pick32();
    uqReq = oxvec_pick32();
    uqLim = oxvec_pick32();
    PELTRA_FWDebug_F32(amp, speed, &v, &p);
    oxvec_case("PELTRA_FW_F32");
    oxvec_in32(amp);
    oxvec_in32(speed);
    oxvec_out32(v.first);
    oxvec_out32(v.second);
    oxvec_out32(p.debugIqErr);
    oxvec_out32(p.debugIqErrSigned);
    oxvec_out32(p.debugUqMargin);
    oxvec_out32(p.debugFwError);
    oxvec_out32(p.debugFwErrorFilt);
    oxvec_out32(p.debugFwAngle);
    oxvec_out32(p.debugSin);
    oxvec_out32(p.debugCos);
    oxvec_end();
  }
  oxvec_sweep_end();
}

static void fw_run16(void) {
  uint32_t k;
  F16 iq = 0, uqReq = 0, uqLim = 0;
  PELTRA_FWParams_F16 p;
  OXLEN_Vector2_F16 v = {0, 0};
  p.iqFbck = &iq;
  p.uqReq = &uqReq;
  p.uqLim = &uqLim;
  oxvec_sweep_begin("PELTRA_FW_F16", PELTRA_VEC_STEPS);
  for (k = 0; k < PELTRA_VEC_STEPS; ++k) {
    F16 amp = oxvec_pick16(), speed = oxvec_pick16();
    if (k % PELTRA_VEC_RUN == 0) {
      p.fwFilter.windowShift = (uint16_t)peltra_vec_in(0, 15);
      /* Unlike in fw_run32 the drawn lower limit stays as it is, anywhere from -32767 to 0. */
      peltra_vec_pipaw16(&p.fwController);
      p.fwController.upperLimit = 0;
      F16 filter = oxvec_pick16(), integral = oxvec_pick16();
      PELTRA_FWSetState_F16(filter, integral, &p);
    }
    iq = oxvec_pick16();
    uqReq = oxvec_pick16();
    uqLim = oxvec_pick16();
    PELTRA_FWDebug_F16(amp, speed, &v, &p);
    oxvec_case("PELTRA_FW_F16");
    oxvec_in16(amp);
    oxvec_in16(speed);
    oxvec_out16(v.first);
    oxvec_out16(v.second);
    oxvec_out16(p.debugIqErr);
    oxvec_out16(p.debugIqErrSigned);
    oxvec_out16(p.debugUqMargin);
    oxvec_out16(p.debugFwError);
    oxvec_out16(p.debugFwErrorFilt);
    oxvec_out16(p.debugFwAngle);
    oxvec_out16(p.debugSin);
    oxvec_out16(p.debugCos);
    oxvec_end();
  }
  oxvec_sweep_end();
}

static void fwspeed_run32(void) {
  uint32_t k;
  F32 iq = 0, uqReq = 0, uqLim = 0;
  PELTRA_FWSpeedLoopParams_F32 p;
  OXLEN_Vector2_F32 v = {0, 0};
  p.iqFbck = &iq;
  p.uqReq = &uqReq;
  p.uqLim = &uqLim;
  oxvec_sweep_begin("PELTRA_FWSpeedLoop_F32", PELTRA_VEC_STEPS);
  for (k = 0; k < PELTRA_VEC_STEPS; ++k) {
    F32 cmd = oxvec_pick32(), meas = oxvec_pick32();
    if (k % PELTRA_VEC_RUN == 0) {
      p.speedFilter.windowShift = (uint16_t)peltra_vec_in(0, 12);
      p.fwFilter.windowShift = (uint16_t)peltra_vec_in(0, 12);
      peltra_vec_pipaw32(&p.speedController);
      peltra_vec_pipaw32(&p.fwController);
      /* Only the field-weakening controller is held at or below zero; the speed controller keeps
         both of its drawn limits. */
      p.fwController.upperLimit = 0;
      /* Each rate takes two draws, a value and a right shift of 0 to 20: 0x40000000 with shift 20
         gives 1024, so slow ramps occur as well as fast ones. */
      p.speedRamp.rampUp = peltra_vec_rate32();
      p.speedRamp.rampDown = peltra_vec_rate32();
      F32 s[5];
      unsigned i;
      /* The loop fixes the order of the five start values, s[0] first. */
      for (i = 0; i < 5; ++i) s[i] = oxvec_pick32();
      PELTRA_FWSpeedLoopSetState_F32(s[0], s[1], s[2], s[3], s[4], &p);
    }
    iq = oxvec_pick32();
    uqReq = oxvec_pick32();
    uqLim = oxvec_pick32();
    PELTRA_FWSpeedLoopDebug_F32(cmd, meas, &v, &p);
    oxvec_case("PELTRA_FWSpeedLoop_F32");
    oxvec_in32(cmd);
    oxvec_in32(meas);
    oxvec_out32(v.first);
    oxvec_out32(v.second);
    oxvec_out32(p.debugSpeedReq);
    oxvec_out32(p.debugSpeedError);
    oxvec_out32(p.debugSpeedFilt);
    oxvec_out32(p.debugCurrentAmp);
    oxvec_out32(p.debugFwErrorFilt);
    oxvec_out32(p.debugFwAngle);
    oxvec_end();
  }
  oxvec_sweep_end();
}

static void fwspeed_run16(void) {
  uint32_t k;
  F16 iq = 0, uqReq = 0, uqLim = 0;
  PELTRA_FWSpeedLoopParams_F16 p;
  OXLEN_Vector2_F16 v = {0, 0};
  p.iqFbck = &iq;
  p.uqReq = &uqReq;
  p.uqLim = &uqLim;
  oxvec_sweep_begin("PELTRA_FWSpeedLoop_F16", PELTRA_VEC_STEPS);
  for (k = 0; k < PELTRA_VEC_STEPS; ++k) {
    F16 cmd = oxvec_pick16(), meas = oxvec_pick16();
    if (k % PELTRA_VEC_RUN == 0) {
      p.speedFilter.windowShift = (uint16_t)peltra_vec_in(0, 15);
      p.fwFilter.windowShift = (uint16_t)peltra_vec_in(0, 15);
      peltra_vec_pipaw16(&p.speedController);
      peltra_vec_pipaw16(&p.fwController);
      p.fwController.upperLimit = 0;
      p.speedRamp.rampUp = peltra_vec_rate32();
      p.speedRamp.rampDown = peltra_vec_rate32();
      F16 s[4];
      unsigned i;
      F32 ramp;
      for (i = 0; i < 4; ++i) s[i] = oxvec_pick16();
      /* The ramp state and its rates are 32 bits wide in the F16 loop too, so this start value is
         a 32-bit draw after the four 16-bit ones. */
      ramp = oxvec_pick32();
      PELTRA_FWSpeedLoopSetState_F16(s[0], s[1], s[2], s[3], ramp, &p);
    }
    iq = oxvec_pick16();
    uqReq = oxvec_pick16();
    uqLim = oxvec_pick16();
    PELTRA_FWSpeedLoopDebug_F16(cmd, meas, &v, &p);
    oxvec_case("PELTRA_FWSpeedLoop_F16");
    oxvec_in16(cmd);
    oxvec_in16(meas);
    oxvec_out16(v.first);
    oxvec_out16(v.second);
    oxvec_out16(p.debugSpeedReq);
    oxvec_out16(p.debugSpeedError);
    oxvec_out16(p.debugSpeedFilt);
    oxvec_out16(p.debugCurrentAmp);
    oxvec_out16(p.debugFwErrorFilt);
    oxvec_out16(p.debugFwAngle);
    oxvec_end();
  }
  oxvec_sweep_end();
}

/* Each sweep is seeded from its own name and each run keeps its parameters in locals, so the order
   here sets only the order of the output. */
void oxvec_group_peltra_fw(void) {
  fw_run32();
  fw_run16();
  fwspeed_run32();
  fwspeed_run16();
}
