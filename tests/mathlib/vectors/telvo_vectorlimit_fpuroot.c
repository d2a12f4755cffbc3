/* Vectors of the fixed-point vector limiter over general inputs, on the
 * builds with the FPU square root. */
#include "stateful_vectors.h"
#include "telvo_vectorlimit.h"

/* Sweeps the limiter over random vectors and limits, first in 32 bits and then in 16. Each case
   records the inputs, the returned value and both output components, in that order, which the
   digest depends on. */
void oxvec_group_telvo_vectorlimit_fpuroot(void) {
  uint32_t k;
  oxvec_sweep_begin("TELVO_VectorLimit_F32", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    OXLEN_Vector2_F32 in, out;
    TELVO_VectorLimitParams_F32 p;
    in.first = oxvec_pick32();
    in.second = oxvec_pick32();
    /* Masking the sign bit keeps the limit non-negative, while the components keep their full
       signed range. */
    p.limit = oxvec_pick32() & 0x7FFFFFFF;
    oxvec_case("TELVO_VectorLimit_F32");
    oxvec_in32(in.first);
    oxvec_in32(in.second);
    oxvec_in32(p.limit);
    oxvec_out16(TELVO_VectorLimit_F32(&out, &in, &p));
    oxvec_out32(out.first);
    oxvec_out32(out.second);
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_VectorLimit_F16", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    OXLEN_Vector2_F16 in, out;
    TELVO_VectorLimitParams_F16 p;
    in.first = oxvec_pick16();
    in.second = oxvec_pick16();
    /* The mask works on the promoted int, so -1 becomes 0x7FFF and the cast back loses nothing. */
    p.limit = (F16)(oxvec_pick16() & 0x7FFF);
    oxvec_case("TELVO_VectorLimit_F16");
    oxvec_in16(in.first);
    oxvec_in16(in.second);
    oxvec_in16(p.limit);
    oxvec_out16(TELVO_VectorLimit_F16(&out, &in, &p));
    oxvec_out16(out.first);
    oxvec_out16(out.second);
    oxvec_end();
  }
  oxvec_sweep_end();
}
