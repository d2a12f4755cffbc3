/* Block copy. Each value moves as its bytes, so a signalling NaN arrives
 * with its payload instead of going through a float register. */
#include "sirno_copy.h"

void SIRNO_Copy_FLT(const FLT *source, FLT *destination, uint32_t N) {
  uint32_t i;
  for (i = 0; i < N; ++i) __builtin_memcpy(&destination[i], &source[i], sizeof(FLT));
}
