/* Vectors of the float recurrent PI controller. The error-compensated sum
 * gives the same bits on every build, also for products that round. */
#include "stateful_vectors.h"
#include "telvo_controllerpir.h"

void oxvec_group_telvo_controllerpir_flt(void) {
  static const float cancelling[][4] = {
      /* cc1, e, cc2, prevError: the rounded products cancel, their errors remain */
      {1.0f + 0x1p-23f, 1.0f + 0x1p-23f, -(1.0f + 0x1p-22f), 1.0f},
      {0.1f, 0.3f, -0.3f, 0.1f},
      {3.0f, 1.0f / 3.0f, -1.0f, 1.0f},
  };
  uint32_t seed = 0x50497246u;
  unsigned k;
  for (k = 0; k < sizeof cancelling / sizeof cancelling[0]; ++k) {
    TELVO_ControllerPIrParams_FLT c;
    c.cc1 = cancelling[k][0];
    c.cc2 = cancelling[k][2];
    c.acc = 0.0f;
    c.prevError = cancelling[k][3];
    oxvec_case("TELVO_ControllerPIr_FLT");
    stateful_flt(TELVO_ControllerPIr_FLT(cancelling[k][1], &c));
    oxvec_end();
  }
  for (k = 0; k < 64; ++k) {
    TELVO_ControllerPIrParams_FLT c;
    float e;
    c.cc1 = stateful_dyadic(&seed);
    c.cc2 = stateful_dyadic(&seed);
    c.acc = stateful_dyadic(&seed);
    c.prevError = stateful_dyadic(&seed);
    e = stateful_dyadic(&seed);
    oxvec_case("TELVO_ControllerPIr_FLT");
    stateful_flt(TELVO_ControllerPIr_FLT(e, &c));
    oxvec_end();
  }
}
