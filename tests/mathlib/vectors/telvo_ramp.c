/* Vectors of the fixed-point ramp: the documented sequence through zero and
 * sweeps over states, targets and rates. */
#include "telvo_ramp.h"
#include "stateful_vectors.h"

/* Steps a 32-bit and a 16-bit ramp side by side through a known run, after which the group sweeps
   each width over random parameters. A ramp call stores its new state in the parameters, and the
   next call of the run starts from it. */
static void sequence(void) {
  static const int32_t outputs[] = {60, 20, 0, -30, -50};
  /* From 100 the magnitude falls by 40 to 60 and 20, stops at 0 instead of crossing, then grows by
     30 and ends at the target -50. */
  TELVO_RampParams_F32 r32 = {100 << 16, 30 << 16, 40 << 16};
  TELVO_RampParams_F16 r16 = {100, 30, 40};
  unsigned k;
  for (k = 0; k < sizeof outputs / sizeof outputs[0]; ++k) {
    oxvec_case("TELVO_Ramp sequence");
    /* Multiplying avoids left-shifting a negative value, which C leaves undefined. */
    oxvec_out32(TELVO_Ramp_F32(-50 * 65536, &r32));
    oxvec_out16(TELVO_Ramp_F16(-50, &r16));
    stateful_check(r32.state == outputs[k] * 65536 && r16.state == outputs[k]);
    oxvec_end();
  }
}

void oxvec_group_telvo_ramp(void) {
  uint32_t k;
  sequence();
  oxvec_sweep_begin("TELVO_Ramp_F32", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_RampParams_F32 r;
    F32 target = oxvec_pick32();
    r.state = oxvec_pick32();
    r.rampUp = oxvec_pick32();
    r.rampDown = oxvec_pick32();
    oxvec_case("TELVO_Ramp_F32");
    /* The state is recorded before the call, which overwrites it. */
    oxvec_in32(r.state);
    oxvec_in32(r.rampUp);
    oxvec_in32(r.rampDown);
    oxvec_in32(target);
    oxvec_out32(TELVO_Ramp_F32(target, &r));
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_Ramp_F16", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_RampParams_F16 r;
    F16 target = oxvec_pick16();
    r.state = oxvec_pick16();
    r.rampUp = oxvec_pick16();
    r.rampDown = oxvec_pick16();
    oxvec_case("TELVO_Ramp_F16");
    oxvec_in16(r.state);
    oxvec_in16(r.rampUp);
    oxvec_in16(r.rampDown);
    oxvec_in16(target);
    oxvec_out16(TELVO_Ramp_F16(target, &r));
    oxvec_end();
  }
  oxvec_sweep_end();
}
