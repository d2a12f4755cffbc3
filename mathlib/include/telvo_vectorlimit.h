/* Limiting the magnitude of a two-component vector to `limit`, keeping its
 * direction. The fixed-point forms take the build's TELVO_Sqrt_F32, so their
 * scaled results follow the build's square-root form. */
#ifndef TELVO_VECTORLIMIT_H
#define TELVO_VECTORLIMIT_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TELVO_VectorLimitParams_F32 {
  F32 limit;
} TELVO_VectorLimitParams_F32;

typedef struct TELVO_VectorLimitParams_F16 {
  F16 limit;
} TELVO_VectorLimitParams_F16;

typedef struct TELVO_VectorLimitParams_FLT {
  FLT limit;
} TELVO_VectorLimitParams_FLT;

/* 1 when out is in scaled down to the limit, 0 when out is a copy of in.
 * out may be in. */
int TELVO_VectorLimit_F32(OXLEN_Vector2_F32 *out, const OXLEN_Vector2_F32 *in,
                          const TELVO_VectorLimitParams_F32 *params);
int TELVO_VectorLimit_F16(OXLEN_Vector2_F16 *out, const OXLEN_Vector2_F16 *in,
                          const TELVO_VectorLimitParams_F16 *params);
int TELVO_VectorLimit_FLT(OXLEN_Vector2_FLT *out, const OXLEN_Vector2_FLT *in,
                          const TELVO_VectorLimitParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
