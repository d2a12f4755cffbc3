/* Angle of two phase-shifted sinusoidal signals: the four-quadrant arc
 * tangent of their scaled sum and difference, minus a fixed offset. Gains
 * that equalise the amplitudes of the sum and the difference make the result
 * the signals' angle. */
#ifndef TELVO_ATANYXSHIFTED_H
#define TELVO_ATANYXSHIFTED_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TELVO_AtanYXShiftedParams_F32 {
  F32 kSum;           /* gain of the sum of the two signals */
  F32 kDiff;          /* gain of their difference */
  uint32_t sumShift;  /* left shift of the scaled sum; the low 16 bits count */
  uint32_t diffShift; /* left shift of the scaled difference; the low 16 bits count */
  F32 phaseOffset;    /* angle subtracted from the result */
} TELVO_AtanYXShiftedParams_F32;

typedef struct TELVO_AtanYXShiftedParams_F16 {
  F16 kSum;
  F16 kDiff;
  uint16_t sumShift;
  uint16_t diffShift;
  F16 phaseOffset;
} TELVO_AtanYXShiftedParams_F16;

typedef struct TELVO_AtanYXShiftedParams_FLT {
  FLT kSum;
  FLT kDiff;
  FLT phaseOffset; /* radians */
} TELVO_AtanYXShiftedParams_FLT;

F32 TELVO_AtanYXShifted_F32(F32 y, F32 x, const TELVO_AtanYXShiftedParams_F32 *params);
F16 TELVO_AtanYXShifted_F16(F16 y, F16 x, const TELVO_AtanYXShiftedParams_F16 *params);
/* The result is brought back into [-pi, pi] by one turn at most. */
FLT TELVO_AtanYXShifted_FLT(FLT y, FLT x, const TELVO_AtanYXShiftedParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
