/* Vectors of the one-dimensional table: every F16 input, random F32 inputs,
 * on full-range tables of random entries. */
#include "telvo_lut1d.h"
#include "stateful_vectors.h"

/* Draws random table entries, streams inputs and results through one sweep per width, then checks
   hand-computed values on a small table. Entries and inputs come from the same pick functions, so
   reordering the draws changes the vectors. */
enum { SHIFT16 = 3, SHIFT32 = 4 };

void oxvec_group_telvo_lut1d(void) {
  F16 t16[(2 << SHIFT16) + 1];
  F32 t32[(2 << SHIFT32) + 1];
  TELVO_Lut1DParams_F16 p16;
  TELVO_Lut1DParams_F32 p32;
  int32_t x;
  uint32_t k;
  oxvec_sweep_begin("TELVO_Lut1D_F16", 65536);
  for (k = 0; k < sizeof t16 / sizeof t16[0]; ++k) t16[k] = oxvec_pick16();
  p16.shift = SHIFT16;
  /* The pointer addresses the middle entry, index 8 of 17, so negative inputs index below it. */
  p16.table = t16 + (1 << SHIFT16);
  for (x = INT16_MIN; x <= INT16_MAX; ++x) {
    oxvec_case("TELVO_Lut1D_F16");
    oxvec_in16(x);
    oxvec_out16(TELVO_Lut1D_F16((F16)x, &p16));
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_Lut1D_F32", STATEFUL_SWEEP);
  for (k = 0; k < sizeof t32 / sizeof t32[0]; ++k) t32[k] = oxvec_pick32();
  p32.shift = SHIFT32;
  p32.table = t32 + (1 << SHIFT32);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    F32 v = oxvec_pick32();
    oxvec_case("TELVO_Lut1D_F32");
    oxvec_in32(v);
    oxvec_out32(TELVO_Lut1D_F32(v, &p32));
    oxvec_end();
  }
  oxvec_sweep_end();
  {
    /* Shift 2 makes a step 0x2000: 0x3000 lies halfway between 1000 and 2001, and 1500.5 comes out
       as 1500. */
    static const F16 entries[] = {-400, -300, -200, -100, 0, 1000, 2001, 3000, 4000};
    TELVO_Lut1DParams_F16 p = {2, entries + 4};
    stateful_check(TELVO_Lut1D_F16(0x2000, &p) == 1000 && TELVO_Lut1D_F16(0x3000, &p) == 1500 &&
                   TELVO_Lut1D_F16(INT16_MIN, &p) == -400);
  }
}
