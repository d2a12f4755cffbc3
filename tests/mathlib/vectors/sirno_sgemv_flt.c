/* Vectors of the matrix-vector product: small shapes, M = 0 and N = 0, every
 * row on the scale 8 (above |alpha| N + |beta| for entries in [-1, 1)). */
#include "sirno_sgemv.h"
#include "sirno_vectors.h"

enum { MAX_ROWS = 4, MAX_COLUMNS = 4, ROW_ULPS = 4 };

static void product_case(uint32_t M, uint32_t N, FLT alpha, FLT beta) {
  FLT A[MAX_ROWS * MAX_COLUMNS], x[MAX_COLUMNS], y[MAX_ROWS + 1];
  uint32_t state = 0x6e0u + 16u * M + N;
  uint32_t i;
  for (i = 0; i < M * N; ++i) A[i] = sirno_vec_sample(&state);
  for (i = 0; i < N; ++i) x[i] = sirno_vec_sample(&state);
  for (i = 0; i <= M; ++i) y[i] = sirno_vec_sample(&state);
  SIRNO_SGEMV_FLT(M, N, alpha, A, x, beta, y);
  for (i = 0; i <= M; ++i) { /* y[M] lies past the rows: unchanged */
    oxvec_case("SIRNO_SGEMV_FLT");
    oxvec_in32((int32_t)M);
    oxvec_in32((int32_t)N);
    oxvec_in32(OXLEN_WrapS32(sirno_vec_bits(alpha)));
    oxvec_in32(OXLEN_WrapS32(sirno_vec_bits(beta)));
    oxvec_in32((int32_t)i);
    sirno_vec_out_on_scale(y[i], 8.0f, ROW_ULPS);
    oxvec_end();
  }
}

void oxvec_group_sirno_sgemv_flt(void) {
  product_case(2, 3, 1.0f, 0.0f);
  product_case(4, 4, -0.75f, 1.25f);
  product_case(3, 1, 1.5f, -1.0f);
  product_case(1, 4, 0.5f, 0.5f);
  product_case(0, 2, 1.0f, 1.0f);
  product_case(3, 0, 1.0f, 0.25f);
}
