/* Clamping a scalar to two limits, to a lower or to an upper limit. */
#ifndef TELVO_LIMIT_H
#define TELVO_LIMIT_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TELVO_LimitParams_F32 {
  F32 lowerLimit;
  F32 upperLimit;
} TELVO_LimitParams_F32;

typedef struct TELVO_LimitParams_F16 {
  F16 lowerLimit;
  F16 upperLimit;
} TELVO_LimitParams_F16;

typedef struct TELVO_LimitParams_FLT {
  FLT lowerLimit;
  FLT upperLimit;
} TELVO_LimitParams_FLT;

typedef struct TELVO_LowerLimitParams_F32 {
  F32 lowerLimit;
} TELVO_LowerLimitParams_F32;

typedef struct TELVO_LowerLimitParams_F16 {
  F16 lowerLimit;
} TELVO_LowerLimitParams_F16;

typedef struct TELVO_LowerLimitParams_FLT {
  FLT lowerLimit;
} TELVO_LowerLimitParams_FLT;

typedef struct TELVO_UpperLimitParams_F32 {
  F32 upperLimit;
} TELVO_UpperLimitParams_F32;

typedef struct TELVO_UpperLimitParams_F16 {
  F16 upperLimit;
} TELVO_UpperLimitParams_F16;

typedef struct TELVO_UpperLimitParams_FLT {
  FLT upperLimit;
} TELVO_UpperLimitParams_FLT;

/* upperLimit above it, else lowerLimit below that, else x: the upper test
 * comes first, so lowerLimit > upperLimit gives upperLimit for x above
 * upperLimit and lowerLimit otherwise. FLT: a NaN gives lowerLimit. */
F32 TELVO_Limit_F32(F32 x, const TELVO_LimitParams_F32 *params);
F16 TELVO_Limit_F16(F16 x, const TELVO_LimitParams_F16 *params);
FLT TELVO_Limit_FLT(FLT x, const TELVO_LimitParams_FLT *params);

/* The larger of x and lowerLimit. FLT: a NaN gives lowerLimit. */
F32 TELVO_LowerLimit_F32(F32 x, const TELVO_LowerLimitParams_F32 *params);
F16 TELVO_LowerLimit_F16(F16 x, const TELVO_LowerLimitParams_F16 *params);
FLT TELVO_LowerLimit_FLT(FLT x, const TELVO_LowerLimitParams_FLT *params);

/* The smaller of x and upperLimit. FLT: a NaN passes through. */
F32 TELVO_UpperLimit_F32(F32 x, const TELVO_UpperLimitParams_F32 *params);
F16 TELVO_UpperLimit_F16(F16 x, const TELVO_UpperLimitParams_F16 *params);
FLT TELVO_UpperLimit_FLT(FLT x, const TELVO_UpperLimitParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
