/* Vectors of the fixed-point vector limiter that both square-root forms
 * share: copies, and scaled vectors on the diagonals with a half squared
 * magnitude of 2 p^2 (p < 2896), whose root both forms give exactly. The
 * general inputs are in telvo_vectorlimit_fpuroot.c. */
#include "telvo_vectorlimit.h"
#include "stateful_vectors.h"

static void case32(F32 a, F32 b, F32 limit) {
  OXLEN_Vector2_F32 in, out;
  TELVO_VectorLimitParams_F32 p;
  in.first = a;
  in.second = b;
  p.limit = limit;
  oxvec_case("TELVO_VectorLimit_F32");
  oxvec_in32(a);
  oxvec_in32(b);
  oxvec_in32(limit);
  oxvec_out16(TELVO_VectorLimit_F32(&out, &in, &p));
  oxvec_out32(out.first);
  oxvec_out32(out.second);
  oxvec_end();
}

static void case16(F16 a, F16 b, F16 limit) {
  OXLEN_Vector2_F16 in, out;
  TELVO_VectorLimitParams_F16 p;
  in.first = a;
  in.second = b;
  p.limit = limit;
  oxvec_case("TELVO_VectorLimit_F16");
  oxvec_in16(a);
  oxvec_in16(b);
  oxvec_in16(limit);
  oxvec_out16(TELVO_VectorLimit_F16(&out, &in, &p));
  oxvec_out16(out.first);
  oxvec_out16(out.second);
  oxvec_end();
}

void oxvec_group_telvo_vectorlimit(void) {
  uint32_t k;
  OXLEN_Vector2_F32 in = {0x40000000, 0x40000000}, out;
  TELVO_VectorLimitParams_F32 half = {0x40000000};
  stateful_check(TELVO_VectorLimit_F32(&out, &in, &half) == 1 && out.first == 0x2D410000);
  oxvec_sweep_begin("TELVO_VectorLimit diagonal", 2 * STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    int32_t p = (int32_t)(oxvec_rand32() % 2895u) + 1;
    uint32_t r = oxvec_rand32();
    int32_t a = r & 1u ? -p : p, b = r & 2u ? -p : p;
    case32(a * 65536, b * 65536, OXLEN_WrapS32(oxvec_rand32() % ((uint32_t)p << 17)));
    case16((F16)a, (F16)b, (F16)(oxvec_rand32() % ((uint32_t)p * 2u)));
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_VectorLimit copy", 2 * STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    F32 a = OXLEN_Asr32(oxvec_pick32(), 1), b = OXLEN_Asr32(oxvec_pick32(), 1);
    case32(a, b, INT32_MAX);
    case16((F16)OXLEN_Asr32(a, 16), (F16)OXLEN_Asr32(b, 16), INT16_MAX);
  }
  oxvec_sweep_end();
}
