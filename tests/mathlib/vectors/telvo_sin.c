/* Vectors of the fixed-point sine, cosine and sine-cosine pair: the
 * documented values, every F16 angle and sampled F32 angles. */
#include "telvo_sin.h"
#include "telvo_cos.h"
#include "telvo_sincos.h"
#include "telvo_vectors.h"

/* Binds each sine and cosine to its coefficients so that it fits the one-argument function
   pointers of the shared helpers, which print the edge values and run the sweeps. The pair
   functions return through a vector, so they get their own loops here. */
static F16 sin16(F16 a) { return TELVO_Sin_F16(a, &f16telvoSinCoef); }
static F32 sin32(F32 a) { return TELVO_Sin_F32(a, &f32telvoSinCoef); }
static F16 cos16(F16 a) { return TELVO_Cos_F16(a, &f16telvoCosCoef); }
static F32 cos32(F32 a) { return TELVO_Cos_F32(a, &f32telvoCosCoef); }

/* Both components in one word, so that the pair has one digest. */
static F32 sincos16(F16 a) {
  OXLEN_Vector2_F16 v;
  TELVO_SinCos_F16(a, &v, &f16telvoSinCosCoef);
  /* The uint16_t casts stop a negative second component from sign-extending over the first: 1 and
     -1 pack to 0x0001FFFF. */
  return OXLEN_WrapS32(((uint32_t)(uint16_t)v.first << 16) | (uint16_t)v.second);
}

static void sincos32_case(F32 a) {
  OXLEN_Vector2_F32 v;
  TELVO_SinCos_F32(a, &v, &f32telvoSinCosCoef);
  oxvec_case("TELVO_SinCos_F32");
  oxvec_in32(a);
  oxvec_out32(v.first);
  oxvec_out32(v.second);
  oxvec_end();
}

static void documented(void) {
  telvo_vec_expect32("TELVO_Sin_F32", 0, sin32(0), 0);
  telvo_vec_expect32("TELVO_Sin_F32", INT32_MIN, sin32(INT32_MIN), 0);
  /* Full scale is pi, so 0x40000000 is pi/2. Its sine, +1, does not fit and is expected as
     INT32_MAX, while -1 fits exactly as INT32_MIN. */
  telvo_vec_expect32("TELVO_Sin_F32", 0x40000000, sin32(0x40000000), INT32_MAX);
  telvo_vec_expect32("TELVO_Sin_F32", -0x40000000, sin32(-0x40000000), INT32_MIN);
  telvo_vec_expect32("TELVO_Sin_F32", 0x20000000, sin32(0x20000000), 0x5A827E94);
  telvo_vec_expect32("TELVO_Sin_F32", 1, sin32(1), 4);
  telvo_vec_expect16("TELVO_Sin_F16", 0x4000, sin16(0x4000), INT16_MAX);
  telvo_vec_expect16("TELVO_Sin_F16", -0x4000, sin16(-0x4000), INT16_MIN);
  telvo_vec_expect16("TELVO_Sin_F16", 0x2000, sin16(0x2000), 23171);
  telvo_vec_expect16("TELVO_Sin_F16", 1, sin16(1), 4);
  /* Cosine is sine a quarter turn ahead: 0x7FFF + 0x4000 wraps to -0x4001 in 16 bits. */
  telvo_vec_expect16("TELVO_Cos_F16", 0x7FFF, cos16(0x7FFF), sin16(-0x4001));
}

void oxvec_group_telvo_sin(void) {
  uint32_t k;
  int32_t a;
  documented();
  telvo_vec_all16("TELVO_Sin_F16", sin16);
  telvo_vec_all16("TELVO_Cos_F16", cos16);
  telvo_vec_sampled32("TELVO_Sin_F32", sin32);
  telvo_vec_sampled32("TELVO_Cos_F32", cos32);
  oxvec_sweep_begin("TELVO_SinCos_F16", 0x10000);
  /* The counter is wider than F16 because it must pass INT16_MAX for the loop to end. */
  for (a = INT16_MIN; a <= INT16_MAX; ++a) {
    oxvec_case("TELVO_SinCos_F16");
    oxvec_in16(a);
    oxvec_out32(sincos16((F16)a));
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_SinCos_F32", TELVO_VEC_SWEEP);
  for (k = 0; k < TELVO_VEC_SWEEP; ++k) sincos32_case(oxvec_pick32());
  oxvec_sweep_end();
}
