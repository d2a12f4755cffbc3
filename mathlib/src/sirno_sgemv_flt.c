/* Matrix-vector product over a column-major matrix. Rows go in blocks that
 * walk the matrix column by column, in its storage order, and the rows left
 * over one by one; each row's sum runs over the columns in order either way,
 * so blocking changes no result. */
#include "sirno_sgemv.h"

#include <stddef.h>

enum { ROW_BLOCK = 8 };

/* alpha x sum is rounded on its own; beta x y is the product fused with the sum. */
static FLT updated(FLT alpha, FLT sum, FLT beta, FLT y) { return beta * y + alpha * sum; }

static void row_block(uint32_t first, uint32_t M, uint32_t N, FLT alpha, const FLT *A, const FLT *x, FLT beta, FLT *y) {
  FLT sum[ROW_BLOCK];
  uint32_t row, column;
  for (row = 0; row < ROW_BLOCK; ++row) sum[row] = 0.0f;
  for (column = 0; column < N; ++column) {
    const FLT *entries = A + first + (size_t)column * M;
    for (row = 0; row < ROW_BLOCK; ++row) sum[row] = entries[row] * x[column] + sum[row];
  }
  for (row = 0; row < ROW_BLOCK; ++row) y[first + row] = updated(alpha, sum[row], beta, y[first + row]);
}

static void single_row(uint32_t row, uint32_t M, uint32_t N, FLT alpha, const FLT *A, const FLT *x, FLT beta, FLT *y) {
  FLT sum = 0.0f;
  uint32_t column;
  for (column = 0; column < N; ++column) sum = A[row + (size_t)column * M] * x[column] + sum;
  y[row] = updated(alpha, sum, beta, y[row]);
}

void SIRNO_SGEMV_FLT(uint32_t M, uint32_t N, FLT alpha, const FLT *A, const FLT *x, FLT beta, FLT *y) {
  uint32_t row;
  for (row = 0; M - row >= ROW_BLOCK; row += ROW_BLOCK) row_block(row, M, N, alpha, A, x, beta, y);
  for (; row < M; ++row) single_row(row, M, N, alpha, A, x, beta, y);
}
