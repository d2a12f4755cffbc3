/* Vectors of the fixed-point back-EMF and tracking observers: runs of calls
 * with fresh gains and model shifts, the 48-bit model state in the digest. */
#include "peltra_bemfobsrvdq.h"
#include "peltra_trackobsrv.h"
#include "peltra_vectors.h"

/* Feeds random inputs to the back-EMF observer and the tracking observer, in F32 and F16, through
   four sweeps of 4096 calls. Every 64 calls new gains and shifts are drawn and the observer's Init
   function is called; the calls between build on the state left by the one before. The digest
   takes internal state along with the outputs, so a deviation shows even where the rounded output
   hides it. The order of the draws is part of the vectors, since each one advances the sweep's
   sequence. */
static void bemf_run32(void) {
  uint32_t k;
  PELTRA_BemfObsrvDQParams_F32 p;
  oxvec_sweep_begin("PELTRA_BemfObsrvDQ_F32", PELTRA_VEC_STEPS);
  for (k = 0; k < PELTRA_VEC_STEPS; ++k) {
    OXLEN_Vector2_F32 i, u;
    F32 w, theta, error;
    if (k % PELTRA_VEC_RUN == 0) {
      peltra_vec_piraw32(&p.controllerD);
      peltra_vec_piraw32(&p.controllerQ);
      p.iGain = oxvec_pick32();
      p.uGain = oxvec_pick32();
      p.wiGain = oxvec_pick32();
      p.eGain = oxvec_pick32();
      /* The offset is the draw modulo 29: 57 gives 28 and so a shift of 20, while 29 gives 0 and
         so -8. Both signs of the shift are therefore exercised. */
      p.modelShift = peltra_vec_in(-8, 20);
      /* Called once the gains and shifts are in place. The block writes no model state or estimate
         itself; those are left to Init and to the observer call. */
      PELTRA_BemfObsrvDQInit_F32(&p);
    }
    i.first = oxvec_pick32();
    i.second = oxvec_pick32();
    u.first = oxvec_pick32();
    u.second = oxvec_pick32();
    w = oxvec_pick32();
    theta = oxvec_pick32();
    error = PELTRA_BemfObsrvDQ_F32(&i, &u, w, theta, &p);
    /* Only w and theta are listed as operands; the current and voltage vectors show up only
       through the results. */
    oxvec_case("PELTRA_BemfObsrvDQ_F32");
    oxvec_in32(w);
    oxvec_in32(theta);
    oxvec_out32(error);
    oxvec_out32(p.emfD);
    oxvec_out32(p.emfQ);
    oxvec_out32(p.currentEstD);
    oxvec_out32(p.currentEstQ);
    /* The 48-bit state goes in as a 32-bit low and a 16-bit high part, so a difference in its
       lowest bit already changes the digest. */
    oxvec_out32(p.modelStateDLow);
    oxvec_out16(p.modelStateDHigh);
    oxvec_out32(p.modelStateQLow);
    oxvec_out16(p.modelStateQHigh);
    oxvec_end();
  }
  oxvec_sweep_end();
}

static void bemf_run16(void) {
  uint32_t k;
  PELTRA_BemfObsrvDQParams_F16 p;
  oxvec_sweep_begin("PELTRA_BemfObsrvDQ_F16", PELTRA_VEC_STEPS);
  for (k = 0; k < PELTRA_VEC_STEPS; ++k) {
    OXLEN_Vector2_F16 i, u;
    F16 w, theta, error;
    if (k % PELTRA_VEC_RUN == 0) {
      peltra_vec_piraw16(&p.controllerD);
      peltra_vec_piraw16(&p.controllerQ);
      p.iGain = oxvec_pick16();
      p.uGain = oxvec_pick16();
      p.wiGain = oxvec_pick16();
      p.eGain = oxvec_pick16();
      p.modelShift = peltra_vec_in(-8, 20);
      PELTRA_BemfObsrvDQInit_F16(&p);
    }
    i.first = oxvec_pick16();
    i.second = oxvec_pick16();
    u.first = oxvec_pick16();
    u.second = oxvec_pick16();
    w = oxvec_pick16();
    theta = oxvec_pick16();
    error = PELTRA_BemfObsrvDQ_F16(&i, &u, w, theta, &p);
    oxvec_case("PELTRA_BemfObsrvDQ_F16");
    oxvec_in16(w);
    oxvec_in16(theta);
    oxvec_out16(error);
    oxvec_out16(p.emfD);
    oxvec_out16(p.emfQ);
    /* The current estimates are folded at 32 bits, although the observer's inputs and EMF outputs
       here have 16. */
    oxvec_out32(p.currentEstD);
    oxvec_out32(p.currentEstQ);
    oxvec_out32(p.modelStateDLow);
    oxvec_out16(p.modelStateDHigh);
    oxvec_out32(p.modelStateQLow);
    oxvec_out16(p.modelStateQHigh);
    oxvec_end();
  }
  oxvec_sweep_end();
}

static void track_runs(void) {
  uint32_t k;
  PELTRA_TrackObsrvParams_F32 p32;
  PELTRA_TrackObsrvParams_F16 p16;
  oxvec_sweep_begin("PELTRA_TrackObsrv_F32", PELTRA_VEC_STEPS);
  for (k = 0; k < PELTRA_VEC_STEPS; ++k) {
    /* The error is the one draw per call; angle and speed start without a value and are results
       that the call must write before they are folded. */
    F32 e = oxvec_pick32(), angle, speed;
    if (k % PELTRA_VEC_RUN == 0) {
      peltra_vec_piraw32(&p32.angleController);
      p32.angleIntegrator.gain = oxvec_pick32();
      /* The draw modulo 5, so 13 gives a shift of 3. */
      p32.angleIntegrator.shift = (uint16_t)peltra_vec_in(0, 4);
      PELTRA_TrackObsrvInit_F32(&p32);
    }
    PELTRA_TrackObsrv_F32(e, &angle, &speed, &p32);
    oxvec_case("PELTRA_TrackObsrv_F32");
    oxvec_in32(e);
    oxvec_out32(angle);
    oxvec_out32(speed);
    oxvec_out32(p32.angleIntegrator.acc);
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("PELTRA_TrackObsrv_F16", PELTRA_VEC_STEPS);
  for (k = 0; k < PELTRA_VEC_STEPS; ++k) {
    F16 e = oxvec_pick16(), angle, speed;
    if (k % PELTRA_VEC_RUN == 0) {
      peltra_vec_piraw16(&p16.angleController);
      p16.angleIntegrator.gain = oxvec_pick16();
      p16.angleIntegrator.shift = (uint16_t)peltra_vec_in(0, 4);
      PELTRA_TrackObsrvInit_F16(&p16);
    }
    PELTRA_TrackObsrv_F16(e, &angle, &speed, &p16);
    oxvec_case("PELTRA_TrackObsrv_F16");
    oxvec_in16(e);
    oxvec_out16(angle);
    oxvec_out16(speed);
    /* The integrator keeps 32 bits behind the 16-bit angle, so its low bits are compared as well. */
    oxvec_out32(p16.angleIntegrator.acc);
    oxvec_end();
  }
  oxvec_sweep_end();
}

void oxvec_group_peltra_observers(void) {
  bemf_run32();
  bemf_run16();
  track_runs();
}
