/* Vectors of the float sign function: zeros keep their sign, NaN stays NaN. */
#include "stateful_vectors.h"
#include "telvo_sign.h"

void oxvec_group_telvo_sign_flt(void) {
  static const uint32_t inputs[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x80000001u,
                                    0x3F800000u, 0xFF800000u, 0x7FC00000u};
  unsigned i;
  for (i = 0; i < sizeof inputs / sizeof inputs[0]; ++i) {
    union {
      uint32_t bits;
      float value;
    } x;
    x.bits = inputs[i];
    oxvec_case("TELVO_Sign_FLT");
    oxvec_in32(OXLEN_WrapS32(inputs[i]));
    stateful_flt(TELVO_Sign_FLT(x.value));
    oxvec_end();
  }
}
