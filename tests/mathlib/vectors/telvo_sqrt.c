/* Vectors of the integer form of the fractional square roots, which every
 * build computes the same; on the builds that carry it (tag introot) the
 * library's TELVO_Sqrt is checked to be this form. The FPU form is in
 * telvo_sqrt_flt.c. */
#include "telvo_sqrt.h"
#include "../../../mathlib/src/telvo_sqrt_int_forms.h"
#include "telvo_vectors.h"

static F32 int_root32(F32 x) { return telvo_sqrt_int_f32(x); }
static F16 int_root16(F16 x) { return telvo_sqrt_int_f16(x); }
static F32 build_root32(F32 x) { return TELVO_Sqrt_F32(x); }
static F16 build_root16(F16 x) { return TELVO_Sqrt_F16(x); }

void oxvec_group_telvo_sqrt(void) {
  static const F32 documented[][2] = {
      {0x40000000, 0x5A820000},
      {0x08000000, 0x20000000},
      {0x20000000, 0x40000000},
      {INT32_MAX, 0x7FFF0000},
      {1, 0},
      {0, 0},
      {-1, 0},
      {INT32_MIN, 0},
  };
  int introot = telvo_vec_build_has("introot");
  unsigned i;
  for (i = 0; i < sizeof documented / sizeof documented[0]; ++i)
    telvo_vec_expect32("TELVO_Sqrt_F32 integer", documented[i][0], int_root32(documented[i][0]),
                       documented[i][1]);
  telvo_vec_expect16("TELVO_Sqrt_F16 integer", INT16_MAX, int_root16(INT16_MAX), INT16_MAX);
  telvo_vec_expect16("TELVO_Sqrt_F16 integer", 0x2000, int_root16(0x2000), 0x4000);
  telvo_vec_expect16("TELVO_Sqrt_F16 integer", -1, int_root16(-1), 0);
  telvo_vec_all16("TELVO_Sqrt_F16 integer", int_root16);
  telvo_vec_sampled32("TELVO_Sqrt_F32 integer", int_root32);
  telvo_vec_form16("TELVO_Sqrt_F16 integer", build_root16, int_root16, introot);
  telvo_vec_form32("TELVO_Sqrt_F32 integer", build_root32, int_root32, introot);
}
