/* Vectors of the float vector limiter: Pythagorean triples give exact
 * magnitudes, so every build's root and quotient agree. */
#include "stateful_vectors.h"
#include "telvo_vectorlimit.h"

void oxvec_group_telvo_vectorlimit_flt(void) {
  static const float vectors[][2] = {
      {3.0f, 4.0f}, {-5.0f, 12.0f}, {0.375f, -0.5f}, {-8.0f, -15.0f}, {0.0f, 0.0f}};
  static const float limits[] = {0.0f, 1.0f, 2.5f, 100.0f};
  unsigned i, j;
  for (i = 0; i < sizeof vectors / sizeof vectors[0]; ++i)
    for (j = 0; j < sizeof limits / sizeof limits[0]; ++j) {
      OXLEN_Vector2_FLT in, out;
      TELVO_VectorLimitParams_FLT p;
      in.first = vectors[i][0];
      in.second = vectors[i][1];
      p.limit = limits[j];
      oxvec_case("TELVO_VectorLimit_FLT");
      oxvec_out16(TELVO_VectorLimit_FLT(&out, &in, &p));
      stateful_flt(out.first);
      stateful_flt(out.second);
      oxvec_end();
    }
}
