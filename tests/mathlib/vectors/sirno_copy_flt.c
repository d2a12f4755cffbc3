/* Vectors of the block copy: NaN payloads (signalling ones too), -0 and
 * subnormals arrive as their bits on every build; the value past N stays. */
#include "sirno_copy.h"
#include "sirno_vectors.h"

void oxvec_group_sirno_copy_flt(void) {
  static const uint32_t patterns[] = {0x7f800001u, 0xffc00123u, 0x80000000u, 0x00000001u,
                                      0x807fffffu, 0xff812345u, 0x3f800000u};
  enum { COUNT = sizeof patterns / sizeof patterns[0], USED = COUNT - 1 };
  FLT source[COUNT], destination[COUNT];
  unsigned i;
  for (i = 0; i < COUNT; ++i) {
    source[i] = sirno_vec_float(patterns[i]);
    destination[i] = 42.0f;
  }
  SIRNO_Copy_FLT(source, destination, USED);
  for (i = 0; i < COUNT; ++i) {
    oxvec_case("SIRNO_Copy_FLT");
    oxvec_in32(OXLEN_WrapS32(patterns[i]));
    oxvec_out32(OXLEN_WrapS32(sirno_vec_bits(destination[i])));
    oxvec_end();
  }
}
