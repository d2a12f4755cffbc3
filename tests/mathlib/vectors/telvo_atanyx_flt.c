/* Vectors of the float four-quadrant arc tangent and the float angle of two
 * shifted signals: the exact diagonals and axes, and a grid of points. */
#include "telvo_atanyx.h"
#include "telvo_atanyxshifted.h"
#include "telvo_vectors.h"

static void point(const char* op, float y, float x, float result, unsigned ulps) {
  oxvec_case(op);
  oxvec_in32(OXLEN_WrapS32(telvo_vec_bits(y)));
  oxvec_in32(OXLEN_WrapS32(telvo_vec_bits(x)));
  oxvec_out_flt(result, ulps);
  oxvec_end();
}

static void expect_point(float y, float x, float want) {
  float got = TELVO_AtanYX_FLT(y, x);
  oxvec_case("TELVO_AtanYX_FLT");
  oxvec_in32(OXLEN_WrapS32(telvo_vec_bits(y)));
  oxvec_in32(OXLEN_WrapS32(telvo_vec_bits(x)));
  oxvec_out_flt(got, TELVO_VEC_FLT_ULPS);
  telvo_vec_check(telvo_vec_bits(got) == telvo_vec_bits(want));
  oxvec_end();
}

void oxvec_group_telvo_atanyx_flt(void) {
  /* Offsets that leave no result near zero, where a few ulps of the angle
   * would be many of the difference; 10 takes the turn back into [-pi, pi]. */
  static const TELVO_AtanYXShiftedParams_FLT params[] = {
      {1.0f, 1.0f, 0.0f},
      {0.57735027f, 1.0f, 0.0f},
      {2.0f, 0.5f, 10.0f},
  };
  const float step = telvo_vec_float(TELVO_VEC_PI_BITS) / 8.0f;
  int32_t i, j;
  unsigned p;
  expect_point(0.0f, 0.0f, 0.0f);
  expect_point(1.0f, -1.0f, 2.356194496154785f);
  expect_point(-1.0f, -1.0f, -2.356194496154785f);
  expect_point(2.0f, 2.0f, 0.785398185253143f);
  expect_point(-2.0f, 2.0f, -0.785398185253143f);
  expect_point(-3.0f, 0.0f, -1.5707963705062866f);
  expect_point(3.0f, 0.0f, 1.5707963705062866f);
  for (i = -8; i <= 8; ++i)
    for (j = -8; j <= 8; ++j) {
      float y = (float)i * step, x = (float)j * step;
      point("TELVO_AtanYX_FLT", y, x, TELVO_AtanYX_FLT(y, x), TELVO_VEC_FLT_ULPS);
      for (p = 0; p < sizeof params / sizeof params[0]; ++p)
        point("TELVO_AtanYXShifted_FLT", y, x, TELVO_AtanYXShifted_FLT(y, x, &params[p]), TELVO_VEC_FLT_ULPS);
    }
}
