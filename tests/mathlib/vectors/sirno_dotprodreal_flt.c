/* Vectors of the dot product over 0 to 64 values, on the scale 64 (above N
 * for values in [-1, 1)). */
#include "sirno_dotprodreal.h"
#include "sirno_vectors.h"

enum { MAX_VALUES = 64, SUM_ULPS = 4 };

void oxvec_group_sirno_dotprodreal_flt(void) {
  static const uint32_t lengths[] = {0, 1, 4, 11, 12, 13, 31, 64};
  unsigned c;
  for (c = 0; c < sizeof lengths / sizeof lengths[0]; ++c) {
    FLT a[MAX_VALUES], b[MAX_VALUES];
    uint32_t n = lengths[c], state = 0xd0u + n, i;
    for (i = 0; i < n; ++i) {
      a[i] = sirno_vec_sample(&state);
      b[i] = sirno_vec_sample(&state);
    }
    oxvec_case("SIRNO_DotProdReal_FLT");
    oxvec_in32((int32_t)n);
    sirno_vec_out_on_scale(SIRNO_DotProdReal_FLT(a, b, n), 64.0f, SUM_ULPS);
    oxvec_end();
  }
}
