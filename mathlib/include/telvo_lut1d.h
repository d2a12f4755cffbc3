/* Linear interpolation in a table of equally spaced samples. The interval
 * width is 2^-shift, so the interval index is a shift of the input and the
 * position in the interval its remaining bits. `table` points at the entry
 * for input 0; negative inputs use the entries before it, so a table for the
 * whole fixed-point range [-1, 1) holds 2^(shift+1) + 1 entries with `table`
 * at the middle one. Nothing is checked: the table must cover index i + 1 of
 * every input that occurs. */
#ifndef TELVO_LUT1D_H
#define TELVO_LUT1D_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TELVO_Lut1DParams_F32 {
  uint32_t shift;
  const F32 *table;
} TELVO_Lut1DParams_F32;

typedef struct TELVO_Lut1DParams_F16 {
  uint16_t shift;
  const F16 *table;
} TELVO_Lut1DParams_F16;

/* FLT inputs are scaled by 2^shift: the table step is 2^-shift in input units. */
typedef struct TELVO_Lut1DParams_FLT {
  uint32_t shift;
  const FLT *table;
} TELVO_Lut1DParams_FLT;

/* F32 interpolates with the upper 16 bits of the two entries (the base entry
 * stays exact); F16 truncates the interpolated step. */
F32 TELVO_Lut1D_F32(F32 x, const TELVO_Lut1DParams_F32 *params);
F16 TELVO_Lut1D_F16(F16 x, const TELVO_Lut1DParams_F16 *params);
FLT TELVO_Lut1D_FLT(FLT x, const TELVO_Lut1DParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
