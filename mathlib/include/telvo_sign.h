/* Sign function: the most negative value, 0 or the largest value (F16, F32);
 * -1.0, x itself or 1.0 (FLT, so zero keeps its sign and a NaN stays NaN). */
#ifndef TELVO_SIGN_H
#define TELVO_SIGN_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

F32 TELVO_Sign_F32(F32 x);
F16 TELVO_Sign_F16(F16 x);
FLT TELVO_Sign_FLT(FLT x);

#ifdef __cplusplus
}
#endif

#endif
