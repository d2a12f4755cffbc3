/* Vectors of the float sine, cosine and sine-cosine pair over [-pi, pi]. */
#include "telvo_cos.h"
#include "telvo_sin.h"
#include "telvo_sincos.h"
#include "telvo_vectors.h"

/* Sends sine and cosine through the shared float grids, then runs the pair function on the same
   points. Printed results carry an ulp tolerance for comparison between builds, but the checks
   made on the build itself are bit for bit. */
static float sin_flt(float x) { return TELVO_Sin_FLT(x, &flttelvoSinCoef); }
static float cos_flt(float x) { return TELVO_Cos_FLT(x, &flttelvoCosCoef); }

static void sincos_case(float x) {
  OXLEN_Vector2_FLT v;
  TELVO_SinCos_FLT(x, &v, &flttelvoSinCosCoef);
  oxvec_case("TELVO_SinCos_FLT");
  oxvec_in32(OXLEN_WrapS32(telvo_vec_bits(x)));
  oxvec_out_flt(v.first, TELVO_VEC_FLT_ULPS);
  oxvec_out_flt(v.second, TELVO_VEC_FLT_ULPS);
  /* Both sides come from the same build, so the pair must equal the single functions exactly. */
  telvo_vec_check(telvo_vec_bits(v.first) == telvo_vec_bits(sin_flt(x)) &&
                  telvo_vec_bits(v.second) == telvo_vec_bits(cos_flt(x)));
  oxvec_end();
}

void oxvec_group_telvo_sin_flt(void) {
  uint32_t i;
  telvo_vec_flt_expect("TELVO_Sin_FLT", 1.0e-4f, sin_flt(1.0e-4f), 1.0e-4f);
  telvo_vec_flt_grid("TELVO_Sin_FLT", sin_flt, TELVO_VEC_MINUS_PI_BITS, TELVO_VEC_PI_BITS);
  telvo_vec_flt_linear("TELVO_Sin_FLT", sin_flt, telvo_vec_float(TELVO_VEC_PI_BITS));
  telvo_vec_flt_grid("TELVO_Cos_FLT", cos_flt, TELVO_VEC_MINUS_PI_BITS, TELVO_VEC_PI_BITS);
  telvo_vec_flt_linear("TELVO_Cos_FLT", cos_flt, telvo_vec_float(TELVO_VEC_PI_BITS));
  for (i = 0; i < TELVO_VEC_FLT_GRID; ++i) {
    sincos_case(telvo_vec_grid(TELVO_VEC_MINUS_PI_BITS, TELVO_VEC_PI_BITS, i, TELVO_VEC_FLT_GRID));
    /* The cast precedes the subtraction because an unsigned i - 48 would wrap for i below 48; i =
       0 gives about -pi and i = 48 gives zero. */
    sincos_case((float)((int32_t)i - 48) * (telvo_vec_float(TELVO_VEC_PI_BITS) / 48.0f));
  }
}
