/* Vectors of the fixed-point speed loops: runs of calls with fresh
 * parameters every few dozen steps, debug fields and state in the digest. */
#include "peltra_speedloop.h"
#include "peltra_vectors.h"

/* Runs the speed loop in F32 and then F16, 4096 calls each, on random commands and measurements.
   Every 64 calls the filter, controller and ramp parameters are redrawn and SetState gives a
   random starting point, from which the state runs on until the next redraw. The controller's
   integral and limit flag are folded next to the output, so a wrong limit decision is caught in
   the step where it happens. */
void oxvec_group_peltra_speedloop(void) {
  uint32_t k;
  PELTRA_SpeedLoopParams_F32 p32;
  PELTRA_SpeedLoopParams_F16 p16;
  /* Only the second component of the output vector enters the digest, in both sweeps. */
  OXLEN_Vector2_F32 out32 = {0, 0};
  OXLEN_Vector2_F16 out16 = {0, 0};
  oxvec_sweep_begin("PELTRA_SpeedLoop_F32", PELTRA_VEC_STEPS);
  for (k = 0; k < PELTRA_VEC_STEPS; ++k) {
    F32 cmd = oxvec_pick32(), meas = oxvec_pick32();
    if (k % PELTRA_VEC_RUN == 0) {
      p32.speedFilter.windowShift = (uint16_t)peltra_vec_in(0, 12);
      peltra_vec_pipaw32(&p32.speedController);
      p32.speedRamp.rampUp = peltra_vec_rate32();
      p32.speedRamp.rampDown = peltra_vec_rate32();
      F32 filter = oxvec_pick32(), integral = oxvec_pick32(), ramp = oxvec_pick32();
      /* Must come after peltra_vec_pipaw32, which zeros the controller's integral and would wipe a
         start value set earlier. */
      PELTRA_SpeedLoopSetState_F32(filter, integral, ramp, &p32);
    }
    PELTRA_SpeedLoopDebug_F32(cmd, meas, &out32, &p32);
    oxvec_case("PELTRA_SpeedLoop_F32");
    oxvec_in32(cmd);
    oxvec_in32(meas);
    oxvec_out32(out32.second);
    oxvec_out32(p32.debugSpeedReq);
    oxvec_out32(p32.debugSpeedError);
    oxvec_out32(p32.debugSpeedFilt);
    oxvec_out32(p32.speedController.integral);
    oxvec_out16(p32.speedController.limitFlag);
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("PELTRA_SpeedLoop_F16", PELTRA_VEC_STEPS);
  for (k = 0; k < PELTRA_VEC_STEPS; ++k) {
    F16 cmd = oxvec_pick16(), meas = oxvec_pick16();
    if (k % PELTRA_VEC_RUN == 0) {
      p16.speedFilter.windowShift = (uint16_t)peltra_vec_in(0, 15);
      peltra_vec_pipaw16(&p16.speedController);
      p16.speedRamp.rampUp = peltra_vec_rate32();
      p16.speedRamp.rampDown = peltra_vec_rate32();
      F16 filter = oxvec_pick16(), integral = oxvec_pick16();
      /* A statement of its own, as the ramp state is F32 here while the filter and integral start
         values are F16. */
      F32 ramp = oxvec_pick32();
      PELTRA_SpeedLoopSetState_F16(filter, integral, ramp, &p16);
    }
    PELTRA_SpeedLoopDebug_F16(cmd, meas, &out16, &p16);
    oxvec_case("PELTRA_SpeedLoop_F16");
    oxvec_in16(cmd);
    oxvec_in16(meas);
    oxvec_out16(out16.second);
    oxvec_out16(p16.debugSpeedReq);
    oxvec_out16(p16.debugSpeedError);
    oxvec_out16(p16.debugSpeedFilt);
    /* The integral is wider than the 16-bit output, so it is folded at 32 bits. */
    oxvec_out32(p16.speedController.integral);
    oxvec_out16(p16.speedController.limitFlag);
    oxvec_end();
  }
  oxvec_sweep_end();
}
