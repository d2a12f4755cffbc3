/* Vectors of the float current loop with the d voltage at its limit: on the
 * cores that fuse L x L - Ud x Ud, the rounding error of L x L alone remains,
 * negative for about half of the bus voltages. The q limit and the q output
 * must stay numbers (0 or a tiny root), never the NaN of a negative root. */
#include "oxvec.h"
#include "peltra_currentloop.h"

static int32_t float_bits(float x) {
  union {
    float f;
    int32_t i;
  } u;
  u.f = x;
  return u.i;
}

static int small_number(float x) { return x == x && x < 1e-3f && x > -1e-3f; }

void oxvec_group_peltra_currentloop_flt(void) {
  static const OXLEN_Vector2_FLT req = {1e6f, 0.125f}, meas = {0.0f, 0.0f};
  PELTRA_CurrentLoopParams_FLT p;
  OXLEN_Vector2_FLT out;
  float bus = 0.1f;
  int k;
  p.controllerD.cc1 = 1.0f;
  p.controllerD.cc2 = 0.0f;
  p.controllerQ = p.controllerD;
  p.currentReq = &req;
  p.currentMeas = &meas;
  PELTRA_CurrentLoopInit_FLT(&p);
  for (k = 0; k < 48; ++k) {
    PELTRA_CurrentLoop_FLT(bus, &out, &p);
    oxvec_case("PELTRA_CurrentLoop_FLT");
    oxvec_in32(float_bits(bus));
    oxvec_out_flt(out.first, 1);
    oxvec_out16(small_number(p.controllerQ.upperLimit) && !(p.controllerQ.upperLimit < 0.0f));
    oxvec_out16(small_number(out.second));
    oxvec_out16(small_number(p.controllerQ.acc));
    oxvec_end();
    bus = bus * 1.0625f + 0.0078125f;
  }
}
