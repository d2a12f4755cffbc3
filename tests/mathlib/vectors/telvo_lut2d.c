/* Vectors of the two-dimensional table: random inputs over the table's
 * range (second input in [0, 1)), and exact grid points. */
#include "telvo_lut2d.h"
#include "stateful_vectors.h"

/* Interpolates in random 9 by 5 tables, stored row by row, with the first input selecting the row
   and the second the column. Each width has its own sweep, and both tables stay filled for the
   grid-point check at the end. */
enum { S1 = 2, S2 = 2, ROWS = (2 << S1) + 1, N = (1 << S2) + 1 };

void oxvec_group_telvo_lut2d(void) {
  F16 t16[ROWS * N];
  F32 t32[ROWS * N];
  TELVO_Lut2DParams_F16 p16;
  TELVO_Lut2DParams_F32 p32;
  uint32_t k;
  oxvec_sweep_begin("TELVO_Lut2D_F16", STATEFUL_SWEEP);
  for (k = 0; k < ROWS * N; ++k) t16[k] = oxvec_pick16();
  p16.shift1 = S1;
  p16.shift2 = S2;
  p16.table = t16 + (ROWS / 2) * N;
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    F16 x1 = oxvec_pick16();
    /* Clearing the sign bit keeps this input non-negative, since the table has no columns before
       column 0. */
    F16 x2 = (F16)(oxvec_pick16() & 0x7FFF);
    oxvec_case("TELVO_Lut2D_F16");
    oxvec_in16(x1);
    oxvec_in16(x2);
    oxvec_out16(TELVO_Lut2D_F16(x1, x2, &p16));
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_Lut2D_F32", STATEFUL_SWEEP);
  for (k = 0; k < ROWS * N; ++k) t32[k] = oxvec_pick32();
  p32.shift1 = S1;
  p32.shift2 = S2;
  p32.table = t32 + (ROWS / 2) * N;
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    F32 x1 = oxvec_pick32();
    F32 x2 = oxvec_pick32() & 0x7FFFFFFF;
    oxvec_case("TELVO_Lut2D_F32");
    oxvec_in32(x1);
    oxvec_in32(x2);
    oxvec_out32(TELVO_Lut2D_F32(x1, x2, &p32));
    oxvec_end();
  }
  oxvec_sweep_end();
  /* 0x2000 is 0.25, so row 1, column 1; -0.5 and 0.75 give row -2, column 3. */
  stateful_check(TELVO_Lut2D_F16(0x2000, 0x2000, &p16) == p16.table[N + 1] &&
                 TELVO_Lut2D_F32(-0x40000000, 0x60000000, &p32) == p32.table[-2 * N + 3]);
}
