/* Vectors of the float index of the minimum, NaN included. */
#include "stateful_vectors.h"
#include "telvo_vmin.h"

/* Records the index TELVO_VMin_FLT gives for six floats with NaNs at 1 and 3 and a minimum tied at
   2 and 4, then with a NaN in front, whose two-element prefix is all NaN. */
void oxvec_group_telvo_vmin_flt(void) {
  union {
    uint32_t bits;
    float value;
  } nan;
  float data[6];
  nan.bits = 0x7FC00000u;
  data[0] = 2.0f;
  data[1] = nan.value;
  data[2] = -1.0f;
  data[3] = nan.value;
  data[4] = -1.0f;
  data[5] = 0.5f;
  oxvec_case("TELVO_VMin_FLT");
  oxvec_out32((int32_t)TELVO_VMin_FLT(data, 6));
  oxvec_end();
  data[0] = nan.value;
  oxvec_case("TELVO_VMin_FLT leading NaN");
  oxvec_out32((int32_t)TELVO_VMin_FLT(data, 6));
  oxvec_out32((int32_t)TELVO_VMin_FLT(data, 2));
  oxvec_end();
}
