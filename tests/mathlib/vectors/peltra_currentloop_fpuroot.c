/* Vectors of the fixed-point current loops, on the builds whose TELVO_Sqrt is
 * the FPU's root: the q limits follow the build's root, and the integer
 * root's builds have no reference build of their own to compare with. */
#include "peltra_currentloop.h"
#include "peltra_vectors.h"

void oxvec_group_peltra_currentloop_fpuroot(void) {
  uint32_t k;
  PELTRA_CurrentLoopParams_F32 p32;
  PELTRA_CurrentLoopParams_F16 p16;
  OXLEN_Vector2_F32 req32, meas32, out32;
  OXLEN_Vector2_F16 req16, meas16, out16;
  p32.currentReq = &req32;
  p32.currentMeas = &meas32;
  p16.currentReq = &req16;
  p16.currentMeas = &meas16;
  oxvec_sweep_begin("PELTRA_CurrentLoop_F32", PELTRA_VEC_STEPS);
  for (k = 0; k < PELTRA_VEC_STEPS; ++k) {
    F32 bus = oxvec_pick32();
    if (k % PELTRA_VEC_RUN == 0) {
      peltra_vec_piraw32(&p32.controllerD);
      peltra_vec_piraw32(&p32.controllerQ);
    }
    req32.first = oxvec_pick32();
    req32.second = oxvec_pick32();
    meas32.first = oxvec_pick32();
    meas32.second = oxvec_pick32();
    PELTRA_CurrentLoop_F32(bus, &out32, &p32);
    oxvec_case("PELTRA_CurrentLoop_F32");
    oxvec_in32(bus);
    oxvec_out32(out32.first);
    oxvec_out32(out32.second);
    oxvec_out32(p32.controllerQ.upperLimit);
    oxvec_out32(p32.controllerD.acc);
    oxvec_out32(p32.controllerQ.acc);
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("PELTRA_CurrentLoop_F16", PELTRA_VEC_STEPS);
  for (k = 0; k < PELTRA_VEC_STEPS; ++k) {
    F16 bus = oxvec_pick16();
    if (k % PELTRA_VEC_RUN == 0) {
      peltra_vec_piraw16(&p16.controllerD);
      peltra_vec_piraw16(&p16.controllerQ);
    }
    req16.first = oxvec_pick16();
    req16.second = oxvec_pick16();
    meas16.first = oxvec_pick16();
    meas16.second = oxvec_pick16();
    PELTRA_CurrentLoop_F16(bus, &out16, &p16);
    oxvec_case("PELTRA_CurrentLoop_F16");
    oxvec_in16(bus);
    oxvec_out16(out16.first);
    oxvec_out16(out16.second);
    oxvec_out16(p16.controllerQ.upperLimit);
    oxvec_out32(p16.controllerD.acc);
    oxvec_out32(p16.controllerQ.acc);
    oxvec_end();
  }
  oxvec_sweep_end();
}
