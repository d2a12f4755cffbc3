/* Vectors of the composite steps of the controllers, integrators and filters. */
#include "oxlen_steps.h"
#include "oxvec.h"

/* Checks the saturating accumulate and the scaled add over combinations of edge values, printed
   case by case, and then over seeded sweeps that are reduced to a digest. STATES takes a subset of
   the shared 32-bit edge table to bound the nested loops, and must not exceed that table's count. */
enum { SWEEP = 1 << 15, STATES = 10 };

static void case_acc(F32 state, F32 t1, F32 t2) {
  oxvec_case("OXLEN_AccSat_F32");
  oxvec_in32(state);
  oxvec_in32(t1);
  oxvec_in32(t2);
  /* Widening state first makes both additions 64-bit: three operands of 0x7FFFFFFF arrive as
     6442450941 instead of overflowing before the saturation. */
  oxvec_out32(OXLEN_AccSat_F32((int64_t)state + t1 + t2));
  oxvec_end();
}

static void case_scaled(F32 state, F32 term, int16_t shift) {
  oxvec_case("OXLEN_AddScaledSat_F32");
  oxvec_in32(state);
  oxvec_in32(term);
  oxvec_in16(shift);
  oxvec_out32(OXLEN_AddScaledSat_F32(state, term, shift));
  oxvec_end();
}

static void accumulate(void) {
  unsigned i, j, l;
  uint32_t k;
  for (i = 0; i < STATES; ++i)
    for (j = 0; j < oxvec_edges32_count; ++j)
      for (l = 0; l < STATES; ++l)
        case_acc(oxvec_edges32[i], oxvec_edges32[j], oxvec_edges32[oxvec_edges32_count - 1 - l]);
  oxvec_sweep_begin("OXLEN_AccSat_F32", SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F32 state = oxvec_pick32();
    F32 t1 = oxvec_pick32();
    case_acc(state, t1, oxvec_pick32());
  }
  oxvec_sweep_end();
}

static void scaled_add(void) {
  static const int16_t shifts[] = {-31, -17, -2, -1, 0, 1, 15, 30, 31};
  unsigned i, j, l;
  uint32_t k;
  for (i = 0; i < STATES; ++i)
    for (j = 0; j < oxvec_edges32_count; ++j)
      for (l = 0; l < sizeof shifts / sizeof shifts[0]; ++l)
        case_scaled(oxvec_edges32[i], oxvec_edges32[j], shifts[l]);
  oxvec_sweep_begin("OXLEN_AddScaledSat_F32", SWEEP);
  for (k = 0; k < SWEEP; ++k) {
    F32 state = oxvec_pick32();
    F32 term = oxvec_pick32();
    /* The remainder 0 to 62 becomes a shift of -31 to 31. The cast precedes the subtraction so
       that 5 - 31 is -26 in signed arithmetic. */
    case_scaled(state, term, (int16_t)((int32_t)(oxvec_rand32() % 63u) - 31));
  }
  oxvec_sweep_end();
}

void oxvec_group_oxlen_steps(void) {
  accumulate();
  scaled_add();
}
