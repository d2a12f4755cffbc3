/* Vectors of the moving average: SetState, and sweeps over windows, states
 * and inputs. */
#include "runda_filterma.h"
#include "stateful_vectors.h"

/* Prints the accumulators that SetState presets for even shifts 0 to 20, then sweeps single filter
   steps from random accumulators. The sweeps fill acc directly, so they also reach states no
   preset gives. Each prints acc before and after the step. */
static void set_state(void) {
  uint16_t n;
  for (n = 0; n <= 20; n += 2) {
    RUNDA_FilterMAParams_F32 a = {0, 0};
    RUNDA_FilterMAParams_F16 b = {0, 0};
    a.windowShift = n;
    b.windowShift = n;
    RUNDA_FilterMASetState_F32(-0x5A5A5A5A, &a);
    RUNDA_FilterMASetState_F16(0x5A5A, &b);
    oxvec_case("RUNDA_FilterMASetState");
    oxvec_in16(n);
    oxvec_out32(a.acc);
    oxvec_out32(b.acc);
    oxvec_end();
  }
}

void oxvec_group_runda_filterma(void) {
  uint32_t k;
  RUNDA_FilterMAParams_F16 preset = {0, 2};
  RUNDA_FilterMASetState_F16(0x4000, &preset);
  /* A window of 4 presets three samples, 3 * 0x4000 = 0xC000; one more makes 0x10000, and >> 2
     returns 0x4000. The left operand must come first, as the filter step may change acc. */
  stateful_check(preset.acc == 0xC000 && RUNDA_FilterMA_F16(0x4000, &preset) == 0x4000);
  set_state();
  oxvec_sweep_begin("RUNDA_FilterMA_F32", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    RUNDA_FilterMAParams_F32 p;
    F32 x = oxvec_pick32();
    p.acc = oxvec_pick32();
    /* Both ends are included: rand % 17 gives shifts 0 to 16, windows of 1 to 65536 samples. */
    p.windowShift = (uint16_t)stateful_shift(0, 16);
    oxvec_case("RUNDA_FilterMA_F32");
    oxvec_in32(p.acc);
    oxvec_in16(p.windowShift);
    oxvec_in32(x);
    oxvec_out32(RUNDA_FilterMA_F32(x, &p));
    oxvec_out32(p.acc);
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("RUNDA_FilterMA_F16", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    RUNDA_FilterMAParams_F16 p;
    F16 x = oxvec_pick16();
    p.acc = oxvec_pick32();
    p.windowShift = (uint16_t)stateful_shift(0, 16);
    oxvec_case("RUNDA_FilterMA_F16");
    oxvec_in32(p.acc);
    oxvec_in16(p.windowShift);
    oxvec_in16(x);
    oxvec_out16(RUNDA_FilterMA_F16(x, &p));
    oxvec_out32(p.acc);
    oxvec_end();
  }
  oxvec_sweep_end();
}
