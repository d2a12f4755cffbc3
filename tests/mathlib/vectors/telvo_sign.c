/* Vectors of the sign function over the edge corpora. */
#include "telvo_sign.h"
#include "stateful_vectors.h"

/* Feeds the edge values of each width to the sign function, one case per value, then checks the
   most negative 16-bit input. */
void oxvec_group_telvo_sign(void) {
  unsigned i;
  for (i = 0; i < oxvec_edges32_count; ++i) {
    oxvec_case("TELVO_Sign_F32");
    oxvec_in32(oxvec_edges32[i]);
    oxvec_out32(TELVO_Sign_F32(oxvec_edges32[i]));
    oxvec_end();
  }
  for (i = 0; i < oxvec_edges16_count; ++i) {
    oxvec_case("TELVO_Sign_F16");
    oxvec_in16(oxvec_edges16[i]);
    oxvec_out16(TELVO_Sign_F16(oxvec_edges16[i]));
    oxvec_end();
  }
  /* Minus one as a fraction is INT16_MIN, not the integer -1. */
  stateful_check(TELVO_Sign_F16(INT16_MIN) == INT16_MIN);
}
