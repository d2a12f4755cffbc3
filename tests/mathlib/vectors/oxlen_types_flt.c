/* Vectors of the FLT records on the builds with an FPU. A rotation of a
 * two-component record is a sum of products that cores with a fused
 * multiply-add contract, so it also exercises the float comparison. */
#include "oxlen_bits.h"
#include "oxlen_types.h"
#include "oxvec.h"

/* A product rounded or not changes a sum of two products by a few units in
 * the last place where the products partly cancel; the operands keep every
 * result well above a tenth of its larger product. */
enum { ROTATION_ULPS = 16 };

/* out = in rotated by the angle whose sine and cosine are given. */
static void rotate(OXLEN_Vector2_FLT* out, const OXLEN_Vector2_FLT* sin_cos, const OXLEN_Vector2_FLT* in) {
  out->first = in->first * sin_cos->second - in->second * sin_cos->first;
  out->second = in->first * sin_cos->first + in->second * sin_cos->second;
}

void oxvec_group_oxlen_types_flt(void) {
  static const uint32_t inputs[][2] = {
      {0x3f800000u, 0x00000000u}, {0x3f3504f3u, 0xbf3504f3u}, {0x3dcccccdu, 0xbe4ccccdu},
      {0x3f7fffffu, 0xbe800001u}, {0x40490fdbu, 0xc02df854u}, {0x3eaaaaabu, 0xbf2aaaabu},
  };
  static const uint32_t angles[][2] = {
      {0x00000000u, 0x3f800000u},
      {0x3f000000u, 0x3f5db3d7u},
      {0x3e22f983u, 0x3f7ae148u},
  };
  unsigned i, j;
  for (i = 0; i < sizeof inputs / sizeof inputs[0]; ++i)
    for (j = 0; j < sizeof angles / sizeof angles[0]; ++j) {
      OXLEN_Vector2_FLT in, sin_cos, out;
      in.first = oxvec_float_of_bits(inputs[i][0]);
      in.second = oxvec_float_of_bits(inputs[i][1]);
      sin_cos.first = oxvec_float_of_bits(angles[j][0]);
      sin_cos.second = oxvec_float_of_bits(angles[j][1]);
      rotate(&out, &sin_cos, &in);
      oxvec_case("rotate_FLT");
      oxvec_in32(OXLEN_WrapS32(oxvec_bits_of_float(in.first)));
      oxvec_in32(OXLEN_WrapS32(oxvec_bits_of_float(in.second)));
      oxvec_in32(OXLEN_WrapS32(oxvec_bits_of_float(sin_cos.first)));
      oxvec_in32(OXLEN_WrapS32(oxvec_bits_of_float(sin_cos.second)));
      oxvec_out_flt(out.first, ROTATION_ULPS);
      oxvec_out_flt(out.second, ROTATION_ULPS);
      oxvec_end();
    }
}
