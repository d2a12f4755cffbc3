/* Index of the smallest of n values; ties give the later index, fewer than
 * two values give 0. FLT: a NaN is never selected while a number is left. */
#ifndef TELVO_VMIN_H
#define TELVO_VMIN_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

uint32_t TELVO_VMin_F32(const F32 *data, uint32_t n);
uint16_t TELVO_VMin_F16(const F16 *data, uint16_t n);
uint32_t TELVO_VMin_FLT(const FLT *data, uint32_t n);

#ifdef __cplusplus
}
#endif

#endif
