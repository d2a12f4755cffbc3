/* Vectors of the float two-dimensional table on a dyadic grid. */
#include "stateful_vectors.h"
#include "telvo_lut2d.h"

/* Fills a 5 by 3 table and the first inputs from one running seed, while the second input cycles
   through the eighths from 0 to 0.875. */
void oxvec_group_telvo_lut2d_flt(void) {
  float table[5 * 3];
  TELVO_Lut2DParams_FLT p;
  uint32_t seed = 0x4C555432u;
  unsigned k;
  for (k = 0; k < 15; ++k) table[k] = stateful_dyadic(&seed);
  p.shift1 = 1;
  p.shift2 = 1;
  /* Row 2 is the origin, leaving two rows for negative inputs. */
  p.table = table + 2 * 3;
  for (k = 0; k < 32; ++k) {
    float x1 = stateful_dyadic(&seed) * 0.96875f;
    float x2 = (float)(k % 8u) * 0.125f;
    oxvec_case("TELVO_Lut2D_FLT");
    stateful_flt(TELVO_Lut2D_FLT(x1, x2, &p));
    oxvec_end();
  }
}
