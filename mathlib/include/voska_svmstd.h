/* Standard space-vector modulation: the alpha/beta voltage becomes the duty
 * cycles of the phases a, b, c (0 to 1, centred on 0.5), and the sector of the
 * voltage (1 to 6, 60 degrees each, counter-clockwise from the alpha axis) is
 * returned. The output record must not be the input record. */
#ifndef VOSKA_SVMSTD_H
#define VOSKA_SVMSTD_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* F32 and FLT put a voltage on the positive alpha axis (beta = 0) in sector
 * 6, F16 in sector 1; the duty cycles are the same. */
uint16_t VOSKA_SvmStd_F32(OXLEN_Vector3_F32 *duty, const OXLEN_Vector2_F32 *alphaBeta);
uint16_t VOSKA_SvmStd_F16(OXLEN_Vector3_F16 *duty, const OXLEN_Vector2_F16 *alphaBeta);
uint16_t VOSKA_SvmStd_FLT(OXLEN_Vector3_FLT *duty, const OXLEN_Vector2_FLT *alphaBeta);

#ifdef __cplusplus
}
#endif

#endif
