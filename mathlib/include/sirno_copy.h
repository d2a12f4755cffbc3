/* Block copy of floats. */
#ifndef SIRNO_COPY_H
#define SIRNO_COPY_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* destination[i] = source[i], i = 0 .. N - 1, bit patterns unchanged (NaNs
 * included). The blocks must not overlap. */
void SIRNO_Copy_FLT(const FLT *source, FLT *destination, uint32_t N);

#ifdef __cplusplus
}
#endif

#endif
