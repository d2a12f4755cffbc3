/* Dot product, accumulated in index order. */
#include "sirno_dotprodreal.h"

FLT SIRNO_DotProdReal_FLT(const FLT *a, const FLT *b, uint32_t N) {
  FLT sum = 0.0f;
  uint32_t i;
  for (i = 0; i < N; ++i) sum = a[i] * b[i] + sum;
  return sum;
}
