/* The FLT functions counted on the cores with an FPU. */
#include "mathlib_count.h"
#include "oxlen_bits.h"
#include "telvo_acos.h"
#include "telvo_asin.h"
#include "telvo_atan.h"
#include "telvo_atanyx.h"
#include "telvo_controllerpidpaw.h"
#include "telvo_controllerpip.h"
#include "telvo_controllerpipaw.h"
#include "telvo_cos.h"
#include "telvo_log.h"
#include "telvo_sin.h"
#include "telvo_sincos.h"
#include "telvo_sqrt.h"
#include "telvo_tan.h"
#include "voska_clark.h"
#include "voska_park.h"

/* Supplies the float half of the function table, for the lookup in oxvec_run().
   mathlib_count_prepare_float() must run after the shared words are filled and before any wrapper
   is called; it turns them into three arrays, each suited to the domain of certain functions. The
   wrappers pick inputs by index and return the result's bit pattern, so they fit the same
   signature as the integer ones. The vector and the controller structures keep their contents from
   call to call. */
enum { VECTOR_LENGTH = 64 };

static float angles[MATHLIB_COUNT_INPUTS], units[MATHLIB_COUNT_INPUTS], positives[MATHLIB_COUNT_INPUTS];
static float vector[VECTOR_LENGTH];

/* Angles in [-pi, pi), values in [-1, 1) and positive values in [1, 2^16). */
void mathlib_count_prepare_float(void) {
  unsigned i;
  for (i = 0; i < MATHLIB_COUNT_INPUTS; ++i) {
    /* The factor is 2^-31, which scales a signed word to a fraction: 0x40000000 becomes 0.5, and
       the angle about 1.5708. */
    float unit = (float)OXLEN_WrapS32(mathlib_count_bits[i]) * 4.656612873077392578125e-10f;
    angles[i] = unit * 3.14159265f;
    units[i] = unit;
    /* Adding 1 keeps zero out of the logarithm: an upper half of 3 gives 4.0, and 0 gives 1.0. */
    positives[i] = 1.0f + (float)(mathlib_count_bits[i] >> 16);
  }
}

/* Reinterprets the bits and converts nothing: 1.0f gives 0x3F800000. A cast to uint32_t would drop
   the fraction and is undefined for negative results. */
static uint32_t bits(float f) {
  union {
    float f;
    uint32_t u;
  } v;
  v.f = f;
  return v.u;
}

static uint32_t sin_flt(uint32_t i) { return bits(TELVO_Sin_FLT(angles[i], &flttelvoSinCoef)); }
static uint32_t cos_flt(uint32_t i) { return bits(TELVO_Cos_FLT(angles[i], &flttelvoCosCoef)); }
static uint32_t sincos_flt(uint32_t i) {
  OXLEN_Vector2_FLT v;
  TELVO_SinCos_FLT(angles[i], &v, &flttelvoSinCosCoef);
  return bits(v.first) ^ bits(v.second);
}
static uint32_t tan_flt(uint32_t i) { return bits(TELVO_Tan_FLT(angles[i], &flttelvoTanCoef)); }
static uint32_t atan_flt(uint32_t i) { return bits(TELVO_Atan_FLT(angles[i], &flttelvoAtanCoef)); }
static uint32_t atanyx_flt(uint32_t i) {
  return bits(TELVO_AtanYX_FLT(units[i], units[(i + 1) % MATHLIB_COUNT_INPUTS]));
}
static uint32_t asin_flt(uint32_t i) { return bits(TELVO_Asin_FLT(units[i], &flttelvoAsinCoef)); }
static uint32_t acos_flt(uint32_t i) { return bits(TELVO_Acos_FLT(units[i], &flttelvoAcosCoef)); }
static uint32_t sqrt_flt(uint32_t i) { return bits(TELVO_Sqrt_FLT(positives[i])); }
static uint32_t log10_flt(uint32_t i) { return bits(TELVO_Log10_FLT(positives[i], &flttelvoLog10Coef)); }
/* The whole vector, whatever its values have become: per element, divide by 64. */
static uint32_t vlog10_flt(uint32_t i) {
  /* Works on the shared vector, which starts as zeros and is not filled by the prepare function.
     The index does not choose the input; it only selects the element returned. */
  TELVO_VLog10_FLT(vector, VECTOR_LENGTH, &flttelvoVLog10Coef);
  return bits(vector[i % VECTOR_LENGTH]);
}

static uint32_t next(uint32_t i) { return (i + 1) % MATHLIB_COUNT_INPUTS; }
/* Four neighbouring values, wrapping at the end: i = 63 uses 63, 0, 1 and 2. */
static uint32_t park_flt(uint32_t i) {
  OXLEN_Vector2_FLT dq, sc, ab;
  sc.first = units[i], sc.second = units[next(i)], ab.first = units[next(i + 1)],
  ab.second = units[next(i + 2)];
  VOSKA_Park_FLT(&dq, &sc, &ab);
  return bits(dq.first) ^ bits(dq.second);
}
static uint32_t clark_flt(uint32_t i) {
  OXLEN_Vector3_FLT abc;
  OXLEN_Vector2_FLT ab;
  abc.first = units[i], abc.second = units[next(i)], abc.third = units[next(i + 1)];
  VOSKA_Clark_FLT(&ab, &abc);
  return bits(ab.first) ^ bits(ab.second);
}
/* Not constant, because the controllers update their state in these structures. The state starts
   at zero in each process, so the same sequence of calls repeats the same results. */
static TELVO_ControllerPIpParams_FLT pi = {0.5f, 0.0625f, 0.0f, 0.0f};
static TELVO_ControllerPIpAWParams_FLT piaw = {0.5f, 0.0625f, -0.75f, 0.75f, 0.0f, 0.0f, 0};
static TELVO_ControllerPIDpAWParams_FLT pid = {0.5f,  0.0625f, 0.125f, 0.25f, -0.75f,
                                               0.75f, 0.0f,    0.0f,   0.0f,  0};
static uint32_t pip_flt(uint32_t i) { return bits(TELVO_ControllerPIp_FLT(units[i], &pi)); }
static uint32_t pipaw_flt(uint32_t i) { return bits(TELVO_ControllerPIpAW_FLT(units[i], &piaw)); }
static uint32_t pidpaw_flt(uint32_t i) { return bits(TELVO_ControllerPIDpAW_FLT(units[i], &pid)); }

static const struct mathlib_count_entry entries[] = {
    {"TELVO_Sin_FLT", sin_flt},
    {"TELVO_Cos_FLT", cos_flt},
    {"TELVO_SinCos_FLT", sincos_flt},
    {"TELVO_Tan_FLT", tan_flt},
    {"TELVO_Atan_FLT", atan_flt},
    {"TELVO_AtanYX_FLT", atanyx_flt},
    {"TELVO_Asin_FLT", asin_flt},
    {"TELVO_Acos_FLT", acos_flt},
    {"TELVO_Sqrt_FLT", sqrt_flt},
    {"TELVO_Log10_FLT", log10_flt},
    {"TELVO_VLog10_FLT_x64", vlog10_flt},
    {"VOSKA_Park_FLT", park_flt},
    {"VOSKA_Clark_FLT", clark_flt},
    {"TELVO_ControllerPIp_FLT", pip_flt},
    {"TELVO_ControllerPIpAW_FLT", pipaw_flt},
    {"TELVO_ControllerPIDpAW_FLT", pidpaw_flt},
};

/* Exported as a pointer with a separate count, which lets a core without an FPU present an empty
   table. The two must describe the same array, since find() and the name list trust the count as
   their bound. */
const struct mathlib_count_entry* const mathlib_count_float = entries;
const unsigned mathlib_count_float_count = sizeof entries / sizeof entries[0];
