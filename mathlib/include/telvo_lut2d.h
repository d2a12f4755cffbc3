/* Bilinear interpolation in a table stored row by row: a row per interval of
 * the first input, each of N = 2^shift2 + 1 entries along the second input,
 * which covers second inputs in [0, 1). Entry (i, j) is table[i N + j] with
 * i and j signed: rows before `table` serve negative first inputs, and a
 * negative second input reads entries of the preceding row. */
#ifndef TELVO_LUT2D_H
#define TELVO_LUT2D_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TELVO_Lut2DParams_F32 {
  uint32_t shift1;
  uint32_t shift2;
  const F32 *table;
} TELVO_Lut2DParams_F32;

typedef struct TELVO_Lut2DParams_F16 {
  uint16_t shift1;
  uint16_t shift2;
  const F16 *table;
} TELVO_Lut2DParams_F16;

typedef struct TELVO_Lut2DParams_FLT {
  uint32_t shift1;
  uint32_t shift2;
  const FLT *table;
} TELVO_Lut2DParams_FLT;

F32 TELVO_Lut2D_F32(F32 x1, F32 x2, const TELVO_Lut2DParams_F32 *params);
F16 TELVO_Lut2D_F16(F16 x1, F16 x2, const TELVO_Lut2DParams_F16 *params);
FLT TELVO_Lut2D_FLT(FLT x1, FLT x2, const TELVO_Lut2DParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
