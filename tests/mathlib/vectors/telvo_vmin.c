/* Vectors of the index of the minimum: ties, short arrays, random arrays. */
#include "telvo_vmin.h"
#include "stateful_vectors.h"

void oxvec_group_telvo_vmin(void) {
  static const F16 ties[] = {3, 1, 1, 2};
  F32 data32[17];
  F16 data16[17];
  uint32_t k, n;
  stateful_check(TELVO_VMin_F16(ties, 4) == 2 && TELVO_VMin_F16(ties, 1) == 0 &&
                 TELVO_VMin_F16(ties, 0) == 0);
  oxvec_sweep_begin("TELVO_VMin", 1024);
  for (k = 0; k < 1024; ++k) {
    uint32_t i;
    n = oxvec_rand32() % 18u;
    /* Few distinct values, so that ties are common. */
    for (i = 0; i < n; ++i) {
      data32[i] = OXLEN_WrapS32((oxvec_rand32() % 8u - 4u) << 28);
      data16[i] = (F16)OXLEN_Asr32(data32[i], 16);
    }
    oxvec_case("TELVO_VMin");
    oxvec_in16((int32_t)n);
    oxvec_out32((int32_t)TELVO_VMin_F32(data32, n));
    oxvec_out16(TELVO_VMin_F16(data16, (uint16_t)n));
    oxvec_end();
  }
  oxvec_sweep_end();
}
