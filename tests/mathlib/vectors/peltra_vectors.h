/* Shared steps of the PELTRA vector groups: parameters drawn within the
 * loops' contracts from the sweep's sequence. */
#ifndef PELTRA_VECTORS_H
#define PELTRA_VECTORS_H

#include "oxlen_bits.h"
#include "oxvec.h"
#include "telvo_controllerpipaw.h"
#include "telvo_controllerpiraw.h"

/* Calls per sweep, and calls between two fresh parameter draws. */
enum { PELTRA_VEC_STEPS = 1 << 12, PELTRA_VEC_RUN = 64 };

static inline int16_t peltra_vec_in(int32_t lo, int32_t hi) {
  return (int16_t)(lo + (int32_t)(oxvec_rand32() % (uint32_t)(hi - lo + 1)));
}

static inline F32 peltra_vec_positive32(void) { return (F32)(oxvec_rand32() & 0x7FFFFFFFu); }

/* A ramp rate of 2^-31 to 1; draws in a fixed order (each a statement of its own). */
static inline F32 peltra_vec_rate32(void) {
  F32 rate = peltra_vec_positive32();
  int16_t shift = peltra_vec_in(0, 20);
  return OXLEN_Asr32(rate, (uint32_t)shift);
}
static inline F16 peltra_vec_positive16(void) { return (F16)(oxvec_rand32() & 0x7FFFu); }

static inline void peltra_vec_pipaw32(TELVO_ControllerPIpAWParams_F32* c) {
  c->kp = oxvec_pick32();
  c->ki = oxvec_pick32();
  c->kpShift = peltra_vec_in(-8, 8);
  c->kiShift = peltra_vec_in(-12, 4);
  c->lowerLimit = -peltra_vec_positive32();
  c->upperLimit = peltra_vec_positive32();
  c->integral = 0;
  c->prevError = 0;
  c->limitFlag = 0;
}

static inline void peltra_vec_pipaw16(TELVO_ControllerPIpAWParams_F16* c) {
  c->kp = oxvec_pick16();
  c->ki = oxvec_pick16();
  c->kpShift = peltra_vec_in(-8, 8);
  c->kiShift = peltra_vec_in(-12, 4);
  c->lowerLimit = (F16)-peltra_vec_positive16();
  c->upperLimit = peltra_vec_positive16();
  c->integral = 0;
  c->prevError = 0;
  c->limitFlag = 0;
}

static inline void peltra_vec_piraw32(TELVO_ControllerPIrAWParams_F32* c) {
  c->cc1 = oxvec_pick32();
  c->cc2 = oxvec_pick32();
  c->acc = 0;
  c->prevError = 0;
  c->upperLimit = peltra_vec_positive32();
  c->lowerLimit = -peltra_vec_positive32();
  c->shift = (uint16_t)peltra_vec_in(0, 8);
}

static inline void peltra_vec_piraw16(TELVO_ControllerPIrAWParams_F16* c) {
  c->cc1 = oxvec_pick16();
  c->cc2 = oxvec_pick16();
  c->acc = 0;
  c->prevError = 0;
  c->upperLimit = peltra_vec_positive16();
  c->lowerLimit = (F16)-peltra_vec_positive16();
  c->shift = (uint16_t)peltra_vec_in(0, 8);
}

#endif
